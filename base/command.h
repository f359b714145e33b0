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
};

// Called about every 50 ms while a command runs with the milliseconds
// since it started, once before it starts (0) and once after it ended
// (-1). False ends the command: the caller has hung up. The console's layer installs one
// that also tells the caller a slow command is running.
using TCommandWatch = bool (*)(int64_t elapsedMs);
void SetCommandWatch(TCommandWatch watch);
// The watch asked by long work of the door's own (an import of many
// packets) as a command would ask it: false when the caller has hung up.
bool WatchAllowsWork(int64_t elapsedMs);

// Starts the words as a program without a shell: its input is /dev/null,
// its output is read and thrown away as it comes, it leads a process
// group of its own. Waits for its end, after BeforeWait. At limitMs (0:
// none), or when the watch says stop, the group gets SIGTERM and, after
// a short grace, SIGKILL. The exit status, or one of the codes above.
int RunCommandWords(const std::vector<std::string>& words, int64_t limitMs);

// The command line split into words (SplitCommandLine) and run as
// RunCommandWords does.
int RunExternal(const std::string& command, int64_t limitMs = 0);

// Words split at blanks, quotes group blanks into a word and are removed.
std::vector<std::string> SplitCommandLine(const std::string& command);
// The words of the line, then "%f" (any case) replaced inside each word,
// so a path with blanks or quotes stays one argument.
std::vector<std::string> CommandWords(const std::string& command, const std::string& path);

// How long a command ended at the limit or by the watch gets after
// SIGTERM before SIGKILL.
inline constexpr int64_t kCommandGraceMs = 500;
