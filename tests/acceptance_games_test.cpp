// Acceptance run, part two: whole games and what they leave in the score
// file. Each game is planned with the program's own card engine on the
// door's seed, so the test knows every hand before the door deals it and
// the exact cash it must record.
#include "tests/acceptance.h"

#include "game/play.h"
#include "game/table.h"

namespace {

using namespace accept;

class Games : public TDoorTest {
 protected:
  // The hold plates after the holds of mask, with the cursor moved to slot
  // 5: held plates lit with a yellow label, the cursor's green when held,
  // dark grey otherwise.
  void ExpectHolds(int mask)
  {
    for (int slot = 1; slot <= 5; slot++) {
      bool held = (mask >> (slot - 1)) & 1;
      int x = CardColumn[slot] + 3;
      SCOPED_TRACE(slot);
      EXPECT_EQ(ScreenRow(10).substr(x - 1, 7), "H O L D");
      uint8_t want = slot == 5 ? (held ? 0x7A : 0x78) : held ? 0x7E : 0x78;
      EXPECT_EQ(CellAttr(x, 10), want);
      // The lit plate's frame is yellow, the grey plate's top light grey.
      EXPECT_EQ(CellAttr(x, 9) & 0x0F, held || slot == 5 ? 14 : 7);
    }
  }
};

// Arcade and Ten to their natural end: a win, then losing hands until
// none are left. Recorded at rank 1 with the mode; the top scorers shown;
// the status screen shows the cash afterwards.
TEST_P(Games, ArcadeAndTenToTheEnd)
{
  const int first = FirstWin();
  for (int mode : {kModeArcade, kModeTen}) {
    SCOPED_TRACE(mode == kModeArcade ? "Arcade" : "Ten");
    ASSERT_TRUE(Start({"-L"}));
    AnswerName("Ann");
    ExpectMenu();
    const std::vector<TScoreRow> before = ReadScores(ScoreFile());
    ASSERT_EQ(before.size(), 10u);
    BeginGame(mode);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Game.HandsLeft, mode == kModeTen ? 10 : 5);
    // Hold, look at the plates, then draw.
    ASSERT_TRUE(KeysWhenIdle(HoldKeys(first)));
    ASSERT_TRUE(WaitIdle());
    ExpectHolds(first);
    SendKeys(kDown + " ");
    Masks.push_back(first);
    Game = ReplayGame(Seed, Mode, Masks);
    EXPECT_GE(Game.Score, 100);
    ExpectTable();
    LoseToTheEnd();
    ASSERT_FALSE(HasFatalFailure());
    const int32_t cash = Game.Score;
    ExpectEnteredTable("Ann", cash, "Local", mode == kModeArcade ? "Arcade" : "Ten");
    ExpectMenu();
    ExpectRecordedFirst(before, {"Ann", cash, Today(), mode, "Local"});
    ExpectStatus("Ann", "Local", cash);
    ExitFromMenu();
    ExpectCharset(Utf8());
    StopProgram();
  }
}

// Free: no hands counted, never recorded. Escape then "n" goes on with the
// same cards; Escape then "Y" ends the game. The status screen shows the
// game's cash all the same.
TEST_P(Games, FreeQuitWithEscapeAndY)
{
  Seed = 3;
  ASSERT_TRUE(Start({"-L"}));
  AnswerName("Fay");
  ExpectMenu();
  const std::string table = ReadFile(ScoreFile());
  BeginGame(kModeFree);
  for (int i = 0; i < 4 && !HasFatalFailure(); i++) {
    Draw(HoldPaying(Seed, kModeFree, Masks, i % 2 ? -1 : 0));
    ExpectTable();
  }
  EXPECT_EQ(Game.HandsLeft, 5);
  TScreen before = TerminalScreen();
  ASSERT_TRUE(KeysWhenIdle(kEscape));
  ASSERT_TRUE(KeysWhenIdle("n"));
  ExpectTable();
  TScreen after = TerminalScreen();
  for (int y = 9; y <= 25; y++)
    EXPECT_EQ(ScreenRowText(after, y - 1), ScreenRowText(before, y - 1)) << "row " << y;
  ASSERT_TRUE(KeysWhenIdle(kEscape));
  ASSERT_TRUE(KeysWhenIdle("Y"));
  ExpectMenu();
  EXPECT_EQ(ReadFile(ScoreFile()), table) << "a Free game reached the score file";
  ExpectStatus("Fay", "Local", Game.Score);
  ExitFromMenu();
  ExpectCharset(Utf8());
}

// Arcade quit with Escape and "y" after a win: recorded like a game that
// ran out of hands.
TEST_P(Games, ArcadeQuitIsRecorded)
{
  const int first = FirstWin();
  ASSERT_TRUE(Start({"-L"}));
  AnswerName("Quinn");
  ExpectMenu();
  const std::vector<TScoreRow> before = ReadScores(ScoreFile());
  BeginGame(kModeArcade);
  Draw(first);
  ExpectTable();
  ASSERT_TRUE(KeysWhenIdle(kEscape));
  ASSERT_TRUE(KeysWhenIdle("y"));
  ExpectEnteredTable("Quinn", Game.Score, "Local", "Arcade");
  ExpectMenu();
  ExpectRecordedFirst(before, {"Quinn", Game.Score, Today(), kModeArcade, "Local"});
  ExitFromMenu();
}

INSTANTIATE_TEST_SUITE_P(Charsets, Games, ::testing::Bool(), CharsetName);

}  // namespace
