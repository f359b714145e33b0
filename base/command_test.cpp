#include "base/command.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/cp437.h"
#include "base/log.h"
#include "base/testing/tempdir.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start)
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Gone, or a zombie waiting for its parent: in either case not running.
bool Running(int pid)
{
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

TEST(CommandWords, PathReplacedInsideEachWord)
{
  using W = std::vector<std::string>;
  struct {
    const char* Line;
    const char* Path;
    W Want;
  } cases[] = {
      {"cp %f /hub/", "/bbs/out dir/zolta-1.ibs", W{"cp", "/bbs/out dir/zolta-1.ibs", "/hub/"}},
      {"send --file=%F \"to it\"", "/a b/x", W{"send", "--file=/a b/x", "to it"}},
      {"send '%f'", "/it's/x", W{"send", "/it's/x"}},
      {"send %f%f", "p q", W{"send", "p qp q"}},
      {"touch /tmp/marker", "/unused", W{"touch", "/tmp/marker"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.Want, CommandWords(c.Line, c.Path)) << c.Line;
  // Paths and words past 255 characters are whole: a cut one names another
  // file.
  const std::string deep = "/srv/" + std::string(300, 'd') + "/zolta-1.ibs";
  const std::string word = "--dest=" + std::string(300, 'h');
  EXPECT_EQ((W{"send", word, "--file=" + deep}), CommandWords("send " + word + " --file=%f", deep));
  EXPECT_EQ((W{"send", "%f"}), CommandWords("send %f", "/out/100%full")) << "a path holding %f";
}

TEST(RunCommand, ExitStatusAndWhyItEnded)
{
  struct {
    const char* Line;
    int Want;
  } cases[] = {
      {"true", 0},           {"false", 1},
      {"sh -c 'exit 3'", 3}, {"/no/such/program", 127},
      {"", kCommandNotRun},  {"sh -c 'kill -9 $$'", kCommandSignalled},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.Want, RunExternal(c.Line)) << c.Line;
}

// At the limit the command goes, and with it what it started in the
// background, also when it ignores SIGTERM.
TEST(RunCommand, EndedWithItsChildrenAtTheLimit)
{
  TTempDir temp("brennick-command");
  std::string pidFile = (temp.Path / "pid").string();
  struct {
    std::string Line;
    int64_t MaxMs;
  } cases[] = {
      {"sh -c 'sleep 30 & echo $! > " + pidFile + "; wait'", 2000},
      {"sh -c 'trap \"\" TERM; sleep 30 & echo $! > " + pidFile + "; wait; wait'",
       2000 + kCommandGraceMs},
  };
  for (const auto& c : cases) {
    remove(pidFile.c_str());
    auto start = Clock::now();
    EXPECT_EQ(kCommandCutOff, RunExternal(c.Line, 200)) << c.Line;
    int64_t took = MsSince(start);
    EXPECT_GE(took, 200) << c.Line;
    EXPECT_LT(took, c.MaxMs) << c.Line;
    int background = atoi(ReadFile(pidFile).c_str());
    ASSERT_GT(background, 0) << c.Line;
    // Gone by the return, not merely sent SIGKILL.
    EXPECT_FALSE(Running(background)) << c.Line;
  }
  // Under the limit nothing is cut.
  EXPECT_EQ(0, RunExternal("sleep 0.1", 5000));
}

std::vector<int64_t> Seen;
int64_t StopAfter = 0;

bool Watch(int64_t elapsedMs)
{
  Seen.push_back(elapsedMs);
  return elapsedMs < 0 || elapsedMs <= StopAfter;
}

// The watch sees the start and the end, and a stop (the caller hung up)
// ends the command at once, or keeps it from starting.
TEST(RunCommand, WatchStopsTheCommand)
{
  TTempDir temp("brennick-command");
  std::string marker = (temp.Path / "ran").string();
  SetCommandWatch(Watch);

  Seen.clear();
  StopAfter = 1000000;
  EXPECT_EQ(0, RunExternal("sleep 0.2"));
  ASSERT_GE(Seen.size(), 3u);
  EXPECT_EQ(0, Seen.front());
  EXPECT_EQ(-1, Seen.back());
  EXPECT_GT(Seen[Seen.size() - 2], 0);

  Seen.clear();
  StopAfter = 0;
  auto start = Clock::now();
  EXPECT_EQ(kCommandStopped, RunExternal("sleep 30"));
  EXPECT_LT(MsSince(start), 1000);

  Seen.clear();
  StopAfter = -1;
  EXPECT_EQ(kCommandStopped, RunExternal("touch " + marker));
  EXPECT_EQ(std::vector<int64_t>{0}, Seen);
  EXPECT_NE(0, access(marker.c_str(), F_OK));
  SetCommandWatch(nullptr);
}

// A watch that ends the program while the command runs: its drawing found
// the caller gone, and the console exits (or, under test, throws).
bool ExitingWatch(int64_t elapsedMs)
{
  if (elapsedMs >= 100)
    exit(0);
  return true;
}

bool ThrowingWatch(int64_t elapsedMs)
{
  if (elapsedMs >= 100)
    throw 1;
  return true;
}

// However the program ends while a command runs, the command and what it
// started end with it.
TEST(RunCommand, EndedWhenTheProgramEndsMeanwhile)
{
  TTempDir temp("brennick-command");
  std::string pidFile = (temp.Path / "pid").string();
  std::string line = "sh -c 'sleep 30 & echo $! > " + pidFile + "; wait'";
  for (bool exits : {true, false}) {
    remove(pidFile.c_str());
    if (exits) {
      pid_t program = fork();
      ASSERT_GE(program, 0);
      if (program == 0) {
        SetCommandWatch(ExitingWatch);
        RunExternal(line);
        _exit(1);
      }
      int status = 0;
      ASSERT_EQ(program, waitpid(program, &status, 0));
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "ended by the watch";
    } else {
      SetCommandWatch(ThrowingWatch);
      EXPECT_THROW(RunExternal(line), int);
      SetCommandWatch(nullptr);
    }
    int background = atoi(ReadFile(pidFile).c_str());
    ASSERT_GT(background, 0) << (exits ? "exit" : "throw");
    EXPECT_FALSE(Running(background)) << (exits ? "exit" : "throw");
  }
}

// Whatever the command wrote on its standard error becomes one line of
// printable text: no escape sequence, no control byte, nothing that
// reorders or breaks the line, valid UTF-8, the end kept.
TEST(CommandErrorTail, OneSafeLine)
{
  struct {
    const char* What;
    std::string Raw, Want;
  } cases[] = {
      {"a line", "rsync: write failed: No space left on device (28)\n",
       "rsync: write failed: No space left on device (28)"},
      {"lines joined, blank ones dropped", "one\n\n  two  \r\nthree\rfour\n",
       "one | two | three | four"},
      {"colour and titles",
       "\x1b[1;31mred\x1b[0m \x1b]0;title\x07"
       "done\x1b(B\x1b=",
       "red done"},
      {"a string ended by ST", "a\x1bP1$r0m\x1b\\b", "ab"},
      {"an unended string stops at the line end", "\x1b]2;evil\nnext", "next"},
      {"a lone escape", "x\x1b", "x"},
      {"control bytes",
       std::string("a\ab\bc\x7f\0d\x05"
                   "e",
                   11),
       "abcde"},
      {"a tab is a blank", "a\tb", "a b"},
      {"bytes that are no UTF-8 read as CP437", "\x82t\xe9",
       Cp437ToUtf8(0x82) + "t" + Cp437ToUtf8(0xe9)},
      {"C1 controls in UTF-8",
       "\xc2\x9b"
       "2J",
       "?2J"},
      {"text turned around",
       "a\xe2\x80\xae"
       "b\xe2\x81\xa6"
       "c\xe2\x80\xa8"
       "d",
       "a?b?c?d"},
      {"UTF-8 kept", "caf\xc3\xa9 \xe2\x94\x80", "caf\xc3\xa9 \xe2\x94\x80"},
      {"nothing", "\n\x1b[2J\r\n", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.Want, CommandErrorTail(c.Raw)) << c.What;

  // A long one keeps its end, cut between whole characters.
  std::string longText;
  for (int i = 0; i < 400; i++)
    longText += "\xc3\xa9";
  longText += "\nlast words\n";
  std::string tail = CommandErrorTail(longText);
  EXPECT_EQ(0u, tail.rfind("...", 0)) << tail;
  EXPECT_TRUE(tail.ends_with("\xc3\xa9 | last words")) << tail;
  EXPECT_EQ(tail, LogText(tail)) << "valid UTF-8";
  size_t chars = 0;
  for (char ch : tail)
    chars += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  EXPECT_EQ(kCommandErrorChars, chars);
}

// Standard error is kept, standard output is not; a program that cannot be
// started says why there.
TEST(RunCommand, StandardErrorKept)
{
  EXPECT_EQ(2, RunExternal("sh -c 'echo out; echo \"no route to hub\" >&2; exit 2'"));
  EXPECT_EQ("no route to hub", LastCommandErrors());
  EXPECT_EQ(0, RunExternal("true"));
  EXPECT_EQ("", LastCommandErrors()) << "each command's own";
  EXPECT_EQ(127, RunExternal("/no/such/program"));
  EXPECT_EQ(std::string("/no/such/program: ") + strerror(ENOENT), LastCommandErrors());
}

// Megabytes on either pipe never block the command, and something left
// behind that keeps writing never holds the door.
TEST(RunCommand, FloodedPipesNeverHang)
{
  struct {
    const char* Line;
    int Want;
    const char* Tail;  // the end of LastCommandErrors()
  } cases[] = {
      {"sh -c 'head -c 3000000 /dev/zero | tr \"\\000\" e >&2; echo >&2; echo last >&2; exit 5'", 5,
       "e | last"},
      {"sh -c 'head -c 3000000 /dev/zero; exit 6'", 6, ""},
      {"sh -c '(while :; do echo spam >&2; done) & echo started >&2'", 0, ""},
  };
  for (const auto& c : cases) {
    auto start = Clock::now();
    EXPECT_EQ(c.Want, RunExternal(c.Line, 20000)) << c.Line;
    EXPECT_LT(MsSince(start), 10000) << c.Line;
    std::string tail = LastCommandErrors();
    EXPECT_TRUE(tail.ends_with(c.Tail)) << c.Line << ": " << tail;
    EXPECT_LE(tail.size(), kCommandErrorChars) << c.Line;
  }
}

// Commands started under one budget share it: the one running at its end
// is cut off, later ones are not started, and its end frees them again.
TEST(RunCommand, SharedBudget)
{
  TTempDir temp("brennick-command");
  std::string marker = (temp.Path / "ran").string();
  const int64_t budget = 300;
  OpenCommandBudget(budget);
  EXPECT_TRUE(CommandBudgetOpen());
  auto start = Clock::now();
  EXPECT_EQ(0, RunExternal("sleep 0.1", 5000));
  EXPECT_EQ(kCommandCutOff, RunExternal("sleep 30", 5000));
  EXPECT_EQ(kCommandNoTime, RunExternal("touch " + marker, 5000));
  int64_t took = MsSince(start);
  EXPECT_GE(took, budget);
  EXPECT_LT(took, budget + kCommandGraceMs + 500);
  EXPECT_NE(0, access(marker.c_str(), F_OK)) << "not started";
  CloseCommandBudget();
  EXPECT_FALSE(CommandBudgetOpen());
  EXPECT_EQ(0, RunExternal("touch " + marker, 5000));
  // A command's own shorter limit still holds under a budget, and a budget
  // of 0 is none.
  OpenCommandBudget(60000);
  start = Clock::now();
  EXPECT_EQ(kCommandCutOff, RunExternal("sleep 30", 200));
  EXPECT_LT(MsSince(start), 200 + kCommandGraceMs + 500);
  OpenCommandBudget(0);
  EXPECT_FALSE(CommandBudgetOpen());
  EXPECT_EQ(0, RunExternal("true"));
  CloseCommandBudget();
}

}  // namespace
