// Acceptance run, part three: the caller hangs up. At the name prompt, in
// the menu, in the middle of a game (the table or the status screen up)
// and during a reward picture, the door ends within a second with exit
// code 0 and no error report; the score file stays a whole table and holds
// what it should: nothing new, or the game in progress as if the caller
// had quit it.
//
// The ways a BBS ends a call: it closes the terminal (the caller's line
// is gone), or it sends SIGHUP (or SIGTERM) and leaves the terminal open,
// which must then come back with the settings it had.
#include "tests/acceptance.h"

#include "game/play.h"

#include <signal.h>

namespace {

using namespace accept;

enum THangupWay { hwClose, hwSighup, hwSigterm };

class Hangup : public TDoorTest {
 protected:
  // Ends the call and checks the end; the score file is checked by the
  // caller.
  void HangUpAndExpectTheEnd(THangupWay way)
  {
    auto start = std::chrono::steady_clock::now();
    if (way == hwClose)
      ::Hangup();
    else
      SignalProgram(way == hwSighup ? SIGHUP : SIGTERM);
    ASSERT_TRUE(WaitForExit(TimeoutMs(3000))) << "still running after the hangup";
    EXPECT_LT(MsSince(start), 1000);
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(ExitSignal(), 0);
    EXPECT_EQ(ProgramErrors(), "");
    if (way != hwClose) {
      EXPECT_TRUE(TerminalAsAtStart());
    }
  }

  // A seed whose first hand draws to a payout from lo to hi, the hold
  // that does it, and the door in an Arcade game waiting for that draw.
  int StartArcade(int32_t lo, int32_t hi, int pausePercent)
  {
    int mask = -1;
    Seed = SeedWithFirstWin(lo, hi, &mask);
    EXPECT_GE(mask, 0);
    EXPECT_TRUE(Start({"-L"}, pausePercent));
    AnswerName("Hal");
    ExpectMenu();
    BeginGame(kModeArcade);
    return mask;
  }

  static const char* WayName(THangupWay way)
  {
    return way == hwClose ? "terminal closed" : way == hwSighup ? "SIGHUP" : "SIGTERM";
  }
};

TEST_P(Hangup, AtTheNamePrompt)
{
  for (THangupWay way : {hwClose, hwSighup, hwSigterm}) {
    SCOPED_TRACE(WayName(way));
    ASSERT_TRUE(Start({"-L"}));
    ASSERT_TRUE(WaitForText("Enter Name:", TimeoutMs(5000))) << Shown();
    ASSERT_TRUE(KeysWhenIdle("Bo"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(TerminalRaw());
    const std::string table = ReadFile(ScoreFile());
    HangUpAndExpectTheEnd(way);
    EXPECT_EQ(ReadFile(ScoreFile()), table);
    StopProgram();
  }
}

TEST_P(Hangup, InTheMenu)
{
  WriteFile(Work / "door32.sys", "0\n-1\n38400\nSynchronet 3.19c\n1\nMo Menu\nMo\n60\n45\n1\n1\n");
  for (THangupWay way : {hwClose, hwSighup}) {
    SCOPED_TRACE(WayName(way));
    ASSERT_TRUE(Start({"door32.sys"}));
    ExpectMenu();
    const std::string table = ReadFile(ScoreFile());
    HangUpAndExpectTheEnd(way);
    EXPECT_EQ(ReadFile(ScoreFile()), table);
    StopProgram();
  }
}

// A won hand, then the line drops while the next hand waits, or while the
// caller looks at the status screen: the game counts as quit and is
// recorded.
TEST_P(Hangup, InTheMiddleOfAGame)
{
  struct TCase {
    THangupWay Way;
    bool Status;
  };
  for (const TCase& c : {TCase{hwClose, false}, TCase{hwSighup, false}, TCase{hwClose, true}}) {
    SCOPED_TRACE(std::string(WayName(c.Way)) + (c.Status ? ", status screen" : ", table"));
    const int mask = StartArcade(100, ImageTarget(0) - 1, 0);
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<TScoreRow> before = ReadScores(ScoreFile());
    ASSERT_EQ(before.size(), 10u);
    Draw(mask);
    ExpectTable();
    ASSERT_GE(Game.Score, 100);
    if (c.Status) {
      SendKeys("U");
      ASSERT_TRUE(WaitForText("Name : Hal", TimeoutMs(5000))) << Shown();
      ASSERT_TRUE(WaitIdle());
      ExpectStatusLines("Hal", "Local", 0);  // the record's cash: 0 until the game ends
    }
    HangUpAndExpectTheEnd(c.Way);
    ExpectRecordedFirst(before, {"Hal", Game.Score, Today(), kModeArcade, "Local"});
    StopProgram();
  }
}

// A draw worth a picture or more; the line drops while the pictures are
// on the screen (the table is gone). Pauses at 15 %, and the caller's "*"
// slows the first picture to 30 ms a byte (4 ms at that scale), so it
// stands a good two seconds.
TEST_P(Hangup, DuringARewardPicture)
{
  for (THangupWay way : {hwClose, hwSighup}) {
    SCOPED_TRACE(WayName(way));
    const int mask = StartArcade(ImageTarget(0), PayTable[0].Payout, 15);
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<TScoreRow> before = ReadScores(ScoreFile());
    ASSERT_EQ(before.size(), 10u);
    ASSERT_TRUE(KeysWhenIdle(DrawKeys(mask) + "*"));
    Masks.push_back(mask);
    Game = ReplayGame(Seed, kModeArcade, Masks);
    ASSERT_GE(Game.Rewards, 1);
    // The table stays through the deal and the banner; a picture clears it.
    bool picture = false;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs(10000));
    while (!picture && std::chrono::steady_clock::now() < end) {
      PumpOutput(2);
      picture = ScreenRow(10).find("H O L D") == std::string::npos;
    }
    ASSERT_TRUE(picture) << Shown();
    HangUpAndExpectTheEnd(way);
    ExpectRecordedFirst(before, {"Hal", Game.Score, Today(), kModeArcade, "Local"});
    StopProgram();
  }
}

// A remote caller on pipes (no pty, so no SIGHUP: the end of input is the
// hangup) drops while the download command runs at the menu's start; the
// command would run for half a minute with no limit, but the door ends
// within a second.
TEST_P(Hangup, OnPipesWhileACommandRuns)
{
  WriteFile(Work / "door32.sys",
            "2\n5\n38400\nSome BBS 1.12\n3\nRita Remote\nRita\n100\n45\n1\n1\n");
  WriteFile(Home / "brennick.ini",
            "[Main]\nIBBS=0\n[IBBS]\nDownload_Command=sleep 30\nCommand_Timeout=0\n");
  fs::create_directories(Home / "in");
  TPtyOptions options;
  options.Utf8 = Utf8();
  options.WorkDir = Work.string();
  options.Wire = TWire::Pipes;
  ASSERT_TRUE(StartProgram((Home / "brennick").string(), {"door32.sys"}, options));
  ASSERT_TRUE(WaitForText("Fetching scores...", TimeoutMs(5000))) << Shown();
  const std::string table = ReadFile(ScoreFile());
  HangUpAndExpectTheEnd(hwClose);
  EXPECT_EQ(ReadFile(ScoreFile()), table);
  StopProgram();
}

INSTANTIATE_TEST_SUITE_P(Charsets, Hangup, ::testing::Bool(), CharsetName);

}  // namespace
