// Acceptance run, what no caller may count on and what no caller can hold:
// two doors started in the same second deal different cards (the seed of
// a run comes from the system, unless BRENNICK_SEED replays one); a line
// that takes no output ends the call at the inactivity limit, recorded and
// logged; a hung upload ends at the call's time limit with its packet kept.
// The limits' minute is shortened through BRENNICK_MINUTE_MS, so no test
// waits out a real one.
#include "tests/acceptance.h"

#include "game/play.h"
#include "term/limits.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace accept;

// A door of its own on a pair of pipes, beside the one the kit runs.
struct TRawDoor {
  pid_t Pid = -1;
  int In = -1, Out = -1;
  std::string Output;
};

TRawDoor StartRaw(const fs::path& program, const fs::path& dir, const std::vector<std::string>& env)
{
  TRawDoor d;
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0)
    return d;
  d.Pid = fork();
  if (d.Pid == 0) {
    setsid();
    dup2(in[0], 0);
    dup2(out[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    for (int fd = 3; fd < 1024; fd++)
      close(fd);
    if (chdir(dir.c_str()) != 0)
      _exit(126);
    unsetenv("BRENNICK_SEED");
    setenv("BRENNICK_PAUSE_PERCENT", "0", 1);
    for (const std::string& e : env)
      putenv(const_cast<char*>(e.c_str()));
    std::vector<std::string> words;
    if (!TestEmulator().empty())
      words.push_back(TestEmulator());
    words.push_back(program.string());
    words.push_back("-L");
    std::vector<char*> argv;
    for (std::string& w : words)
      argv.push_back(w.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  d.In = in[1];
  d.Out = out[0];
  fcntl(d.Out, F_SETFL, O_NONBLOCK);
  return d;
}

// Reads what the doors send until each has sent text and all have then
// been quiet for quietMs.
void ReadUntilQuiet(std::vector<TRawDoor*> doors, const std::string& text, int quietMs)
{
  auto quietSince = std::chrono::steady_clock::now();
  auto start = quietSince;
  auto shown = [&] {
    for (TRawDoor* d : doors)
      if (d->Output.find(text) == std::string::npos)
        return false;
    return true;
  };
  while ((!shown() || MsSince(quietSince) < quietMs) && MsSince(start) < TimeoutMs(10000)) {
    bool got = false;
    for (TRawDoor* d : doors) {
      struct pollfd p = {d->Out, POLLIN, 0};
      if (poll(&p, 1, 5) > 0) {
        char buf[4096];
        ssize_t n;
        while ((n = read(d->Out, buf, sizeof buf)) > 0) {
          d->Output.append(buf, n);
          got = true;
        }
      }
    }
    if (got)
      quietSince = std::chrono::steady_clock::now();
  }
}

void Type(TRawDoor& d, const std::string& keys)
{
  ssize_t n = write(d.In, keys.data(), keys.size());
  EXPECT_EQ(n, static_cast<ssize_t>(keys.size()));
}

void StopRaw(TRawDoor& d)
{
  if (d.Pid > 0) {
    kill(d.Pid, SIGKILL);
    waitpid(d.Pid, nullptr, 0);
  }
  close(d.In);
  close(d.Out);
}

class Reach : public TDoorTest {
 protected:
  // Two doors started at once, each given a name and Arcade from the
  // menu: what each had sent by its first hand.
  std::pair<std::string, std::string> TwoFirstHands(const std::vector<std::string>& env)
  {
    // Just after a second begins, so both start within it.
    time_t now = time(nullptr);
    while (time(nullptr) == now)
      usleep(1000);
    TRawDoor a = StartRaw(Home / "brennick", Work, env);
    TRawDoor b = StartRaw(Home / "brennick", Work, env);
    EXPECT_EQ(time(nullptr), now + 1) << "not started within one second";
    ReadUntilQuiet({&a, &b}, "Enter Name:", TimeoutMs(300));
    Type(a, "Ann\r");
    Type(b, "Ann\r");
    // The last entry is drawn just before the menu waits for a key.
    ReadUntilQuiet({&a, &b}, " Exit", TimeoutMs(300));
    Type(a, "\r");
    Type(b, "\r");
    ReadUntilQuiet({&a, &b}, "Score:", TimeoutMs(300));
    StopRaw(a);
    StopRaw(b);
    return {a.Output, b.Output};
  }
};

// The same seed shows the same stream twice, so the streams are a fair
// test of the cards: without a seed, two doors of the same second differ.
TEST_P(Reach, TwoDoorsOfTheSameSecondDealDifferentHands)
{
  auto [a, b] = TwoFirstHands({"BRENNICK_SEED=77"});
  ASSERT_NE(a.find("Main Menu"), std::string::npos) << a;
  EXPECT_EQ(a, b) << "the same seed dealt two ways";
  for (int trial = 0; trial < 3; trial++) {
    auto [x, y] = TwoFirstHands({});
    ASSERT_NE(x.find("Main Menu"), std::string::npos) << x;
    ASSERT_GT(x.size(), a.size() / 2);
    EXPECT_NE(x, y) << "two doors shared a deck";
  }
}

class BlockedLine : public TDoorTest {
 protected:
  std::string Ini() override { return "[Main]\nInactivity=1\n"; }
};

// A remote caller on pipes whose line stops taking output in the middle of
// a game: once nothing has gone for the inactivity limit (a shortened
// minute), the door records the game as quit, logs why and exits 0,
// without ever writing the rest. The pauses run, so the draw's animation
// writes more than the pipe holds.
TEST_P(BlockedLine, ALineThatTakesNoOutputEndsAtTheInactivityLimit)
{
  const int minuteMs = TimeoutMs(2000);
  WriteFile(Work / "door32.sys",
            "2\n5\n38400\nSome BBS 1.12\n3\nRita Remote\nRita\n100\n45\n1\n1\n");
  PlayUntilTheLineTakesNoOutput(TWire::Pipes, minuteMs);
  ASSERT_FALSE(HasFatalFailure());
  std::vector<std::string> events = LogEvents(Home / "brennick.log", 1, "Rita");
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[events.size() - 2], "inactivity: the line took no output for 1 minute");
  EXPECT_EQ(events.back(), "game quit at the inactivity limit: Arcade, cash 0, not ranked");
}

class HungUpload : public TDoorTest {
 protected:
  std::string Ini() override
  {
    return "[Main]\nIBBS=1\nBBS=\"Alpha Board\"\n[IBBS]\nUpload_Command=sleep 150\n"
           "Download_Command=\nCommand_Timeout=0\n";
  }
};

// The upload of a finished game hangs and no Command_Timeout would end it:
// the call's one minute (shortened) ends it instead. The caller reads the
// line of goodbye, the game stays recorded, its packet stays for the next
// call, and the door exits 0 long before the command would have ended.
TEST_P(HungUpload, AHungUploadEndsAtTheTimeLimit)
{
  const int minuteMs = TimeoutMs(6000);
  const int first = FirstWin();
  fs::create_directories(Home / "out");
  fs::path drop = Work / "node2" / "door32.sys";
  fs::create_directories(drop.parent_path());
  WriteFile(drop, "2\n5\n38400\nSome BBS 1.12\n7\nTim Taylor\nTim\n100\n1\n1\n2\n");
  TPtyOptions options;
  options.Utf8 = Utf8();
  options.WorkDir = Work.string();
  options.Env = {"BRENNICK_SEED=" + std::to_string(Seed),
                 "BRENNICK_MINUTE_MS=" + std::to_string(minuteMs)};
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(StartProgram((Home / "brennick").string(), {"node2/door32.sys"}, options));
  ExpectMenu();
  BeginGame(kModeArcade);
  Draw(first);
  ExpectTable();
  ASSERT_GE(Game.Score, 100);
  // Quit: the result is recorded, then the upload starts and hangs (the
  // top scorers would come after it).
  ASSERT_TRUE(KeysWhenIdle(kEscape));
  ASSERT_TRUE(KeysWhenIdle("Y"));
  ASSERT_TRUE(WaitForExit(minuteMs + TimeoutMs(10000))) << Shown();
  const int ms = MsSince(started);
  EXPECT_GE(ms, minuteMs + static_cast<int>(kNoticeHoldMs) - 100);
  EXPECT_LT(ms, minuteMs + TimeoutMs(8000));
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(ScreenRow(1), PadTo("Your time is up: goodbye!"));
  EXPECT_TRUE(TerminalAsAtStart());
  std::vector<TScoreRow> table = ReadScores(ScoreFile());
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(table[0].Name, "Tim");
  EXPECT_EQ(table[0].Cash, Game.Score);
  int packets = 0;
  for (const auto& entry : fs::directory_iterator(Home / "out"))
    packets += entry.path().filename().string().rfind("zolta-", 0) == 0;
  EXPECT_EQ(packets, 1) << "the packet stays for the next call";
  std::vector<std::string> events = LogEvents(Home / "brennick.log", 2, "Tim");
  bool cut = false, limit = false;
  for (const std::string& e : events) {
    cut |= e.find("not sent: ended: the call ended") != std::string::npos;
    limit |= e == "time limit: the call's time is up";
  }
  EXPECT_TRUE(cut) << "no word of the upload's end in the log";
  EXPECT_TRUE(limit) << "no word of the time limit in the log";
}

INSTANTIATE_TEST_SUITE_P(Charsets, Reach, ::testing::Values(false), CharsetName);
INSTANTIATE_TEST_SUITE_P(Charsets, BlockedLine, ::testing::Values(true), CharsetName);
INSTANTIATE_TEST_SUITE_P(Charsets, HungUpload, ::testing::Values(false), CharsetName);

}  // namespace
