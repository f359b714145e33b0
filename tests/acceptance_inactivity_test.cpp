// Acceptance run, the inactivity limit at its smallest setting (1 minute):
// the caller is warned on row 25 with a bell at every wait for a key, and
// a caller who walks away in the middle of a game has it recorded as quit,
// sees a line of goodbye, and the door exits 0 a minute after the last
// key. For one character set, on the limits' short test minute; the
// native build runs it on the real minute.
#include "tests/acceptance.h"

#include "game/play.h"

namespace {

using namespace accept;

class Inactivity : public TDoorTest {
 protected:
  std::string Ini() override { return "[Main]\nInactivity=1\n"; }
};

const char kWarning[] = " Still there? Press a key: the door ends in 1 minute without one.";

TEST_P(Inactivity, ACallerWhoWalksAwayIsLetGo)
{
  const int first = FirstWin();
  MinuteMs = LimitTestMinuteMs();
  ASSERT_TRUE(Start({"-L"}));
  ASSERT_TRUE(WaitForText("Enter Name:", TimeoutMs(5000))) << Shown();
  ASSERT_TRUE(WaitForText(kWarning, TimeoutMs(5000))) << Shown();
  AnswerName("Wally");
  ExpectMenu();
  EXPECT_EQ(ScreenRow(25), PadTo(kWarning));
  EXPECT_EQ(CellAttr(2, 25), 0x4F);
  EXPECT_NE(ProgramOutput().find('\a'), std::string::npos) << "no bell";
  const std::vector<TScoreRow> before = ReadScores(ScoreFile());
  BeginGame(kModeArcade);
  Draw(first);
  ExpectTable();
  ASSERT_GE(Game.Score, 100);
  auto lastKey = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitForExit(MinuteMs + TimeoutMs(15000))) << Shown();
  const int ms = MsSince(lastKey);
  EXPECT_GE(ms, MinuteMs - MinuteMs / 60);
  EXPECT_LT(ms, MinuteMs + TimeoutMs(5000));
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_TRUE(TerminalAsAtStart());
  EXPECT_EQ(ScreenRow(1), PadTo("No key for 1 minute: goodbye!"));
  ExpectRecordedFirst(before, {"Wally", Game.Score, Today(), kModeArcade, "Local"});
  const std::vector<std::string> events = LogEvents(Home / "brennick.log", 0, "Wally");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1], "inactivity: no key for 1 minute");
  EXPECT_EQ(events[2], "game quit at the inactivity limit: Arcade, cash " +
                           std::to_string(Game.Score) + ", rank 1");
}

INSTANTIATE_TEST_SUITE_P(Charsets, Inactivity, ::testing::Values(true), CharsetName);

}  // namespace
