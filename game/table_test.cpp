/*
 * Each test paints part of the play screen on the console's test screen, then reads the cells
 * back, either singly by character and colour or as whole rows compared with a stored snapshot.
 * The shared fixture starts a fresh console, makes a home folder of marker fonts and clears the
 * holds, so no test sees what another left. Where drawing takes time, the test clock is read
 * before and after the call. Tests of the status screen also restart the console midway, because
 * waiting there without a key ends in a thrown quit.
 */
#include "game/table.h"

#include <gtest/gtest.h>

#include "game/cards.h"
#include "game/play.h"
#include "game/testing/testkit.h"
#include "scores/scores.h"
#include "term/console.h"

namespace {

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ConsoleTestBegin();
    MakeFixtureHome();
    // Held is global state that the drawing code reads, so a hold set by one test would otherwise
    // reach the next.
    for (bool& held : Held)
      held = false;
  }
  void TearDown() override
  {
    ConsoleTestEnd();
    RemoveFixtureHome();
  }
};

std::string RowText(int x, int y, int width)
{
  std::string text;
  for (int i = 0; i < width; i++)
    text += static_cast<char>(ScreenCopyChar(x + i, y));
  return text;
}

// The table as play shows it: a face of every suit, two held cards, the
// cursor on slot 4 and the draw button lit.
TEST_F(TableTest, FacesPlatesAndButtonMatchTheirSnapshot)
{
  DrawTable();
  // Slots count from 1 to match CardColumn, so entry 0 only fills the place.
  const int ranks[6] = {0, 10, 14, 7, 12, 2};
  const int suits[6] = {0, kSuitHearts, kSuitSpades, kSuitClubs, kSuitDiamonds, kSuitSpades};
  for (int slot = 1; slot <= 5; slot++)
    DrawCardFace(CardColumn[slot], kCardTop, ranks[slot], suits[slot]);
  DrawHoldPlateLit(CardColumn[2], kPlateTop);
  DrawHoldPlateLit(CardColumn[4], kPlateTop);
  DrawDrawButtonLit(kButtonColumn, kButtonTop);
  // Rows 9 to 25 start at kPlateTop, which keeps the score panel above out of this picture.
  ExpectSnapshot("table-faces", ScreenSnapshot(9, 25));
}

TEST_F(TableTest, BacksEdgesAndUnlitButtonMatchTheirSnapshot)
{
  DrawTable();
  DrawCardEdge(CardColumn[3], kCardTop);
  DrawDrawButton(kButtonColumn, kButtonTop);
  ExpectSnapshot("table-backs", ScreenSnapshot(9, 25));
}

TEST_F(TableTest, RanksStandAtTheTopLeftInTheSuitColour)
{
  DrawCardFace(5, 12, 10, kSuitHearts);
  EXPECT_EQ(RowText(6, 12, 3), "1 0");  // fixture glyphs are one column, spacing 1
  EXPECT_EQ(ScreenCopyAttr(6, 12), 0x74);
  EXPECT_EQ(ScreenCopyChar(6, 13), 'r');  // drawn in the rank font
  // A single-character rank stands four columns in, 19 + 4 = 23, while the first digit of the ten
  // above stands one column in, 5 + 1 = 6.
  DrawCardFace(19, 12, 14, kSuitSpades);
  EXPECT_EQ(ScreenCopyChar(23, 12), 'A');
  EXPECT_EQ(ScreenCopyAttr(23, 12), 0x70);
  DrawCardFace(33, 12, 7, kSuitDiamonds);
  EXPECT_EQ(ScreenCopyChar(37, 12), '7');
  EXPECT_EQ(ScreenCopyAttr(37, 12), 0x74);
  DrawCardFace(47, 12, 11, kSuitClubs);
  EXPECT_EQ(ScreenCopyChar(51, 12), 'J');
  EXPECT_EQ(ScreenCopyAttr(51, 12), 0x70);
}

TEST_F(TableTest, FacesKeepTheirShadowColumnAndCorners)
{
  DrawCardFace(5, 12, 2, kSuitSpades);
  DrawCardFace(19, 12, 2, kSuitClubs);
  // A face is 13 columns wide, so the card at 5 ends at 17 and its shadow is column 18, just left
  // of the next card at 19. The corner rows 12 and 20 are left out of the loop.
  for (int y = 13; y <= 19; y++) {
    EXPECT_EQ(ScreenCopyChar(18, y), 221) << y;  // spades: dark grey half block
    EXPECT_EQ(ScreenCopyAttr(18, y), 0x08) << y;
    EXPECT_EQ(ScreenCopyChar(32, y), ' ') << y;  // clubs: only a black space
    EXPECT_EQ(ScreenCopyAttr(32, y), 0x00) << y;
  }
  // Corners trimmed by half blocks, light grey on black.
  EXPECT_EQ(ScreenCopyChar(5, 12), 220);
  EXPECT_EQ(ScreenCopyAttr(5, 12), 0x07);
  EXPECT_EQ(ScreenCopyChar(5, 20), 223);
  EXPECT_EQ(ScreenCopyChar(17, 20), 223);
  // A face leaves its own colour in force, unlike the hold plates, which go back to 7.
  EXPECT_EQ(TextAttribute, 0x70);
}

TEST_F(TableTest, HoldLabelStandsThreeColumnsIn)
{
  DrawHoldPlate(19, 9);
  EXPECT_EQ(RowText(22, 10, 7), "H O L D");
  EXPECT_EQ(ScreenCopyAttr(22, 10), 0x78);
  DrawHoldPlateLit(33, 9);
  EXPECT_EQ(RowText(36, 10, 7), "H O L D");
  EXPECT_EQ(ScreenCopyAttr(36, 10), 0x7E);
  EXPECT_EQ(TextAttribute, 7);
}

// Row 3 of the button starts with two blocks before any colour code; they
// take the light grey on green left by row 2.
TEST_F(TableTest, ButtonRowThreeTakesTheColourOfRowTwo)
{
  DrawDrawButton(29, 21);
  EXPECT_EQ(ScreenCopyChar(29, 23), 219);
  EXPECT_EQ(ScreenCopyAttr(29, 23), 0x27);
  EXPECT_EQ(ScreenCopyAttr(30, 23), 0x27);
  // The lit button is drawn straight over the unlit one. Column 31 comes after the first two
  // blocks, so it shows the button's own colour again.
  DrawDrawButtonLit(29, 21);
  EXPECT_EQ(ScreenCopyAttr(29, 23), 0x27);
  EXPECT_EQ(ScreenCopyAttr(31, 23), 0x7E);
}

TEST_F(TableTest, FlipInBacksPassesOverHeldSlots)
{
  DrawHoldPlates();
  Held[2] = true;
  Held[4] = true;
  uint64_t start = ConsoleTestClock();
  FlipInBacks();
  EXPECT_EQ(ConsoleTestClock() - start, 600u);
  for (int slot = 1; slot <= 5; slot++) {
    // The cell one column and one row inside a card's corner is a full block on a back. No card
    // was drawn before the flip, so a held slot that is passed over shows something else there.
    bool back = ScreenCopyChar(CardColumn[slot] + 1, kCardTop + 1) == 219;
    EXPECT_EQ(back, !Held[slot]) << slot;
  }
}

TEST_F(TableTest, ClearBannerLeavesColumnEighty)
{
  for (int y = 1; y <= 9; y++)
    MoveCursor(1, y), WriteText(std::string(80, 'x'));
  ClearBanner();
  // Row 8 is the last one cleared; row 9 is kPlateTop, so wiping it would damage the hold plates.
  for (int y = 1; y <= 8; y++) {
    EXPECT_EQ(ScreenCopyChar(79, y), ' ');
    EXPECT_EQ(ScreenCopyAttr(79, y), 15);
    EXPECT_EQ(ScreenCopyChar(80, y), 'x');
  }
  EXPECT_EQ(ScreenCopyChar(1, 9), 'x');
  EXPECT_EQ(TextAttribute, 7);
}

// Every result banner, each over a score panel it must wipe.
TEST_F(TableTest, BannersMatchTheirSnapshot)
{
  std::string all;
  for (const TPayRow& row : PayTable) {
    // The previous round left its banner on these rows, so the panel is drawn anew for each one.
    DrawScorePanel(
        {.Score = 12345, .HandsLeft = 3, .NextTarget = ImageTarget(0), .Mode = kModeArcade});
    uint64_t start = ConsoleTestClock();
    ShowHandBanner(row.BannerColumn, row.Banner);
    // Every banner must take the same 790 + 2200 = 2990 on the test clock, whatever the length of
    // its text.
    EXPECT_EQ(ConsoleTestClock() - start, 79u * 10 + 2200);
    all += std::string("== ") + row.Banner + "\n" + ScreenSnapshot(1, 8);
  }
  ExpectSnapshot("banners", all);
}

struct TPanelCase {
  const char* Name;
  uint8_t Mode;
  int32_t Score;
  uint8_t Hands;
  // Passed through ImageTarget to get the panel's NextTarget, not shown itself.
  int32_t Level;
};

TEST_F(TableTest, ScorePanelsMatchTheirSnapshot)
{
  const TPanelCase cases[] = {
      {"arcade, fresh", kModeArcade, 0, 5, 0},
      {"arcade, one picture", kModeArcade, 650, 7, 1},
      {"arcade, six digits", kModeArcade, 123456, 200, 246},
      {"ten", kModeTen, 300, 10, 0},
      {"free", kModeFree, 1500, 5, 3},
  };
  std::string all;
  for (const TPanelCase& c : cases) {
    // Wipes the previous case, so that a part one mode does not draw cannot be left over from
    // another.
    ClearBanner();
    DrawScorePanel({.Score = c.Score,
                    .HandsLeft = c.Hands,
                    .NextTarget = ImageTarget(c.Level),
                    .Mode = c.Mode});
    all += std::string("== ") + c.Name + "\n" + ScreenSnapshot(1, 8);
  }
  ExpectSnapshot("score-panels", all);
}

TEST_F(TableTest, ScorePanelShowsFiveDigitsAndTheNextTarget)
{
  // The targets rise by 500 a level: level 0 gives 500, level 1 gives 1000 and level 246 gives 247
  // * 500 = 123500. A score of six digits keeps its first five, so 123456 reads 12345.
  const struct {
    int32_t Score;
    int32_t Level;
    const char* Digits;
    const char* Target;
  } cases[] = {
      {0, 0, "00000$", "       500"},
      {12345, 1, "12345$", "      1000"},
      {123456, 246, "12345$", "    123500"},
  };
  for (const auto& c : cases) {
    ClearBanner();
    DrawScorePanel({.Score = c.Score,
                    .HandsLeft = 5,
                    .NextTarget = ImageTarget(c.Level),
                    .Mode = kModeArcade});
    EXPECT_EQ(RowText(19, 1, 6), c.Digits);
    EXPECT_EQ(RowText(3, 4, 10), c.Target);
    // The target is right-aligned in ten cells from column 3, so its last digit is at 3 + 9 = 12.
    EXPECT_EQ(ScreenCopyAttr(12, 4), 0x0B);
  }
}

class StatusTest : public TableTest {};

TEST_F(StatusTest, ShowsTheRecordAndPutsTheScreenBack)
{
  TScoreRecord record;
  record.Name = "Ann \x1b[2J";  // a name from a drop file is outside input
  record.Bbs = "The Board";
  record.Date = "5-3-24";
  record.Cash = 1200;
  DrawTable();
  DrawCardFace(5, 12, 9, kSuitHearts);
  // Kept as text, so it outlives the console restarts below and can be compared at the very end.
  std::string before = ScreenSnapshot();
  // With no key queued the wait throws before the old screen is put back, which leaves the status
  // screen there to be read.
  try {
    ShowStatus(record, 2700);  // no key: the caller counts as gone while it waits
    FAIL() << "ShowStatus returned without a key";
  } catch (const TConsoleQuit&) {}
  ExpectSnapshot("status", ScreenSnapshot(1, 6));
  EXPECT_EQ(RowText(1, 4, 11), "Cash : 1200");
  EXPECT_EQ(RowText(1, 5, 13), "Time : 45 min");

  // The time left in whole minutes, rounded up; none without a limit.
  struct {
    int32_t Seconds;
    const char* Line;
  } times[] = {{-1, "Time : no limit"},
               {0, "Time : 0 min   "},
               {1, "Time : 1 min   "},
               {60, "Time : 1 min   "},
               {61, "Time : 2 min   "}};
  // Each call ends in a quit, so the console is started afresh for the next one. The expected
  // lines are padded to 15 cells, the length of the no-limit line, which also proves that nothing
  // follows the minutes.
  for (const auto& t : times) {
    ConsoleTestEnd();
    ConsoleTestBegin();
    try {
      ShowStatus(record, t.Seconds);
    } catch (const TConsoleQuit&) {}
    EXPECT_EQ(RowText(1, 5, 15), t.Line) << t.Seconds;
  }

  ConsoleTestEnd();
  ConsoleTestBegin();
  // The restart emptied the screen, so the same table and card are drawn again to match the
  // picture taken at the start.
  DrawTable();
  DrawCardFace(5, 12, 9, kSuitHearts);
  ConsoleTestKeys("x");
  ShowStatus(record, -1);
  EXPECT_EQ(ScreenSnapshot(), before);
}

}  // namespace
