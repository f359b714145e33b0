// Acceptance run, the drop file's time left: a door32.sys that gives the
// call one minute. The caller is warned at once on row 25 with a bell; at
// the end of the minute the game in progress is recorded as quit, a line
// of goodbye, exit 0, though the caller was pressing keys. For one
// character set, on the limits' short test minute.
#include "tests/acceptance.h"

#include "game/play.h"

namespace {

using namespace accept;

class TimeLimit : public TDoorTest {};

TEST_P(TimeLimit, TheCallEndsWhenItsTimeIsUp)
{
  const int first = FirstWin();
  fs::path drop = Work / "node2" / "door32.sys";
  fs::create_directories(drop.parent_path());
  WriteFile(drop, "2\n5\n38400\nSome BBS 1.12\n7\nTim Taylor\nTim\n100\n1\n1\n2\n");
  MinuteMs = LimitTestMinuteMs();
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(Start({"node2/door32.sys"}));
  ExpectMenu();
  EXPECT_EQ(ScreenRow(25), PadTo(" 1 minute left in this call."));
  EXPECT_NE(ProgramOutput().find('\a'), std::string::npos) << "no bell";
  // The status screen shows what is left; the key that called it put the
  // row back as it was.
  SendKeys("U");
  ASSERT_TRUE(WaitForText("Time : ", TimeoutMs(5000))) << Shown();
  EXPECT_EQ(ScreenRow(5), PadTo("Time : 1 min"));
  ASSERT_TRUE(KeysWhenIdle("x"));
  ExpectMenu();
  EXPECT_EQ(ScreenRow(25), PadTo("")) << Shown();
  const std::vector<TScoreRow> before = ReadScores(ScoreFile());
  BeginGame(kModeArcade);
  Draw(first);
  ExpectTable();
  ASSERT_GE(Game.Score, 100);
  // Keys keep coming: the cursor goes right and left.
  for (int i = 0; ProgramRunning() && MsSince(started) < MinuteMs * 5 / 6; i++) {
    SendKeys(i % 2 ? kLeft : kRight);
    PumpOutput(500);
  }
  ASSERT_TRUE(WaitForExit(TimeoutMs(25000))) << Shown();
  const int ms = MsSince(started);
  EXPECT_GE(ms, MinuteMs - MinuteMs / 60);
  EXPECT_LT(ms, MinuteMs + TimeoutMs(5000));
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_TRUE(TerminalAsAtStart());
  EXPECT_EQ(ScreenRow(1), PadTo("Your time is up: goodbye!"));
  ExpectRecordedFirst(before, {"Tim", Game.Score, Today(), kModeArcade, "Local"});
  const std::vector<std::string> events = LogEvents(Home / "brennick.log", 2, "Tim");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1], "time limit: the call's time is up");
  EXPECT_EQ(events[2],
            "game quit at the time limit: Arcade, cash " + std::to_string(Game.Score) + ", rank 1");
}

INSTANTIATE_TEST_SUITE_P(Charsets, TimeLimit, ::testing::Values(false), CharsetName);

}  // namespace
