// External commands: the sysop's upload and download commands, started
// without a shell, under a time limit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What became of a command besides its exit status (0 to 255; 127 when
// the program could not be started).
enum {
  kCommandNotRun = -1,     // no words, or no process could be made
  kCommandCutOff = -2,     // ended at the time limit
  kCommandStopped = -3,    // ended because the watch said so (hangup)
  kCommandSignalled = -4,  // ended by a signal from elsewhere, or its end unknown
  kCommandNoTime = -5,     // not started: the shared budget was used up
};

// Asked once before a command starts (0), then while it runs with the
// milliseconds since it started: after each read of its output and at
// least every 50 ms; and once after it ended (-1). False ends the command
// (or keeps it from starting): the caller has hung up. The menu installs
// one that also tells the caller a slow command is running.
using TCommandWatch = bool (*)(int64_t elapsedMs);
void SetCommandWatch(TCommandWatch watch);
// The watch asked by long work of the door's own (an import of many
// packets) as a command would ask it: false when the caller has hung up.
bool WatchAllowsWork(int64_t elapsedMs);

// One time limit shared by every command started until CloseCommandBudget
// (the start's sends and download): each is cut off at its own limit or
// at the budget's end, whichever comes first, and none starts once the
// budget is spent. limitMs 0: no budget.
void OpenCommandBudget(int64_t limitMs);
void CloseCommandBudget();
bool CommandBudgetOpen();

// Starts the words as a program without a shell: its input is /dev/null,
// its standard output is read and thrown away as it comes, its standard
// error read as it comes and its end kept (LastCommandErrors); it leads a
// process group of its own. Waits for its end, after BeforeWait. At
// limitMs (0: none), at the budget's end, or when the watch says stop, the
// group gets SIGTERM and, after a short grace, SIGKILL. The exit status,
// or one of the codes above. A program that cannot be started exits 127
// after writing why on its standard error ("nil: No such file or
// directory").
int RunCommandWords(const std::vector<std::string>& words, int64_t limitMs);

// The command line split into words (SplitCommandLine) and run as
// RunCommandWords does.
int RunExternal(const std::string& command, int64_t limitMs = 0);

// Words split at blanks, quotes group blanks into a word and are removed.
std::vector<std::string> SplitCommandLine(const std::string& command);
// The words of the line, then "%f" (any case) replaced inside each word,
// so a path with blanks or quotes stays one argument.
std::vector<std::string> CommandWords(const std::string& command, const std::string& path);

// What the last command run wrote on its standard error, as
// CommandErrorTail gives it; empty when it wrote nothing (or did not run).
std::string LastCommandErrors();
// The end of a command's standard error as one safe line of the log: escape
// sequences and control characters dropped, bytes that are no UTF-8 read as
// code page 437, characters that could hide or reorder text shown as "?",
// its lines joined by " | ", and at most kCommandErrorChars characters, the
// last kept ("..." in front when cut).
std::string CommandErrorTail(const std::string& raw);
inline constexpr size_t kCommandErrorChars = 300;

// How long a command ended at the limit or by the watch gets after
// SIGTERM before SIGKILL.
inline constexpr int64_t kCommandGraceMs = 500;
