#include "game/topscore.h"

#include <gtest/gtest.h>

#include "base/random.h"
#include "scores/scores.h"
#include "scores/testing/test_support.h"
#include "term/console.h"

namespace {

std::string Cells(int x, int y, int count)
{
  std::string text;
  for (int i = 0; i < count; i++)
    text += static_cast<char>(ScreenCopyChar(x + i, y));
  return text;
}

class TopScorers : public TempHome {
 protected:
  void SetUp() override
  {
    TempHome::SetUp();
    ConsoleTestBegin();
  }
  void TearDown() override
  {
    ConsoleTestEnd();
    TempHome::TearDown();
  }
  // The caller presses keys once the table is shown.
  void Show(const std::string& keys = "\r")
  {
    ConsoleTestKeysLater(keys);
    ShowTopScorers();
  }
  void Install(const std::string& fixture)
  {
    WriteFile(ScoreFilePath(), ReadFile(FixturePath(fixture)));
  }
};

TEST(ModeName, KnownAndUnknownModes)
{
  EXPECT_EQ("Arcade", ModeName(0));
  EXPECT_EQ("Free", ModeName(1));
  EXPECT_EQ("Ten", ModeName(2));
  EXPECT_EQ("?", ModeName(3));
  EXPECT_EQ("?", ModeName(255));
}

TEST_F(TopScorers, FreshTableCellByCell)
{
  Randomize(1);
  CreateScoreFile();
  Show();
  // The title counts its pipe codes: 19 characters start at column 31.
  EXPECT_EQ(" Top Scorers ", Cells(31, 3, 13));
  EXPECT_EQ(0x7F, ScreenCopyAttr(32, 3));
  EXPECT_EQ("##  User            BBS                 Date     Mode       Cash", Cells(8, 6, 64));
  EXPECT_EQ(0x78, ScreenCopyAttr(8, 6));
  for (int x = 8; x <= 72; x++) {
    EXPECT_EQ(196, ScreenCopyChar(x, 7)) << x;
    EXPECT_EQ(196, ScreenCopyChar(x, 18)) << x;
  }
  EXPECT_EQ(0x70, ScreenCopyAttr(8, 7));
  std::string today = DateText();
  for (int r = 1; r <= 10; r++) {
    int y = r + 7;
    EXPECT_EQ(r < 10 ? " " + std::to_string(r) : "10", Cells(8, y, 2));
    EXPECT_EQ("Empty       ", Cells(12, y, 12));
    EXPECT_EQ("Local", Cells(28, y, 5));
    EXPECT_EQ(today, Cells(48, y, static_cast<int>(today.size())));
    // An eight-character date keeps its last digit: the mode stands clear.
    EXPECT_EQ(today + " ", Cells(48, y, static_cast<int>(today.size()) + 1));
    EXPECT_EQ("Arcade", Cells(57, y, 6));
    EXPECT_EQ(0x7F, ScreenCopyAttr(12, y));
    EXPECT_EQ(0x7F, ScreenCopyAttr(72, y));
  }
  EXPECT_EQ("      100", Cells(64, 8, 9));
  EXPECT_EQ("Press [ENTER] to continue", Cells(26, 23, 25));
  EXPECT_EQ(0x1E, ScreenCopyAttr(26, 23));
  EXPECT_EQ(0x1F, ScreenCopyAttr(33, 23));
}

TEST_F(TopScorers, OutsideTextShownAsPlainText)
{
  Install("ranked.dat");
  Show();
  EXPECT_EQ("1,234,567", Cells(64, 8, 9));  // first nine of 1,234,567,890
  EXPECT_EQ("    5,000", Cells(64, 9, 9));
  // A long name is cut to 12; a long board name runs on under the date.
  EXPECT_EQ("Maximilian A", Cells(12, 9, 12));
  EXPECT_EQ("The Forty Character ", Cells(28, 9, 20));
  EXPECT_EQ("21-12-24", Cells(48, 9, 8));
  EXPECT_EQ("Ten", Cells(57, 9, 3));
  EXPECT_EQ("Bob         ", Cells(12, 8, 12));
  // Pipe codes are not read, control bytes cannot reach the terminal.
  EXPECT_EQ("|12Pipe", Cells(12, 12, 7));
  EXPECT_EQ(0x7F, ScreenCopyAttr(12, 12));
  EXPECT_EQ("Ctl?[2J", Cells(12, 13, 7));
  EXPECT_EQ(std::string::npos, ConsoleTestTakeLiteral().find("Ctl\x1b"));
  EXPECT_EQ("?", Cells(57, 14, 1));  // mode 9
  EXPECT_EQ("Cp437 \x82t\xe9", Cells(12, 15, 9));
  EXPECT_EQ("\xc9\xcd\xbb", Cells(28, 15, 3));
  EXPECT_EQ("       -5", Cells(64, 17, 9));
  EXPECT_EQ("10", Cells(8, 17, 2));
}

// The rows the bulletins copy are the rows the screen shows, for the
// fixture's long, hostile and CP437 texts and for a short table's blanks.
TEST_F(TopScorers, RowLineIsTheScreensRow)
{
  for (const char* fixture : {"ranked.dat", "short.dat"}) {
    SCOPED_TRACE(fixture);
    Install(fixture);
    Show();
    TScoreRecord table[kScoreRanks];
    ReadScoreTable(table);
    for (int r = 1; r <= kScoreRanks; r++)
      EXPECT_EQ(Cells(kRankColumn, r + 7, kRowWidth), TopScorerLine(TopScorerRow(r, table[r - 1])))
          << "rank " << r;
  }
}

TEST_F(TopScorers, ShortFileShowsBlankRows)
{
  Install("short.dat");
  Show();
  EXPECT_EQ("Zed", Cells(12, 10, 3));
  for (int y = 11; y <= 17; y++) {
    EXPECT_EQ(std::string(12, ' '), Cells(12, y, 12)) << y;
    EXPECT_EQ(std::string(45, ' '), Cells(28, y, 45)) << y;
  }
  EXPECT_EQ(" 4", Cells(8, 11, 2));
}

// Any key ends it, read whole: no half of an arrow is left for the next
// screen. Keys typed before the table was drawn end nothing.
TEST_F(TopScorers, AnyKeyEndsItAndIsReadWhole)
{
  Randomize(1);
  CreateScoreFile();
  ConsoleTestKeysLater("\x1b[A");
  ConsoleTestKeysLater("x");
  ShowTopScorers();
  EXPECT_EQ('x', GetKey());

  ConsoleTestEnd();
  ConsoleTestBegin();
  ConsoleTestKeys("\r\r");
  ConsoleTestKeysLater("q");
  ConsoleTestKeysLater("z");
  ShowTopScorers();
  EXPECT_EQ('z', GetKey());
}

TEST_F(TopScorers, MissingOrTornFileStopsWithRunError)
{
  EXPECT_EQ(217, QuitCode<TConsoleQuit>([this] { Show(); }));
  EXPECT_NE(std::string::npos,
            ConsoleTestTakeOutput().find("An unhandled exception occurred at $"));
  WriteFile(ScoreFilePath(), std::string(100, 'x'));
  EXPECT_EQ(217, QuitCode<TConsoleQuit>([this] { Show(); }));
}

TEST_F(TopScorers, WriteCentredCountsPipeCodes)
{
  WriteCentred(" |23|15Top Scorers ", 3);
  EXPECT_EQ('T', ScreenCopyChar(32, 3));
  WriteCentred("ab", 5);
  EXPECT_EQ('a', ScreenCopyChar(39, 5));
}

}  // namespace
