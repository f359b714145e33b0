#include "base/command.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <vector>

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
    // SIGKILL is sent before the return; the kernel may take a moment to
    // carry it out on another processor.
    auto sent = Clock::now();
    while (Running(background) && MsSince(sent) < 2000)
      sched_yield();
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

}  // namespace
