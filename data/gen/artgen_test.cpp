// The committed fonts and art are what the sources make, and they fit the
// places the game shows them, drawn through the door's own font module
// and art renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "art/TDF.h"
#include "art/ansi.h"
#include "base/home.h"
#include "base/testing/tempdir.h"
#include "data/gen/artgen.h"
#include "game/cards.h"
#include "game/table.h"
#include "term/console.h"

static std::string DataDir()
{
  const char* dir = getenv("BRENNICK_TEST_DATA");
  return dir ? dir : "data";
}

// The generation is made once for all tests.
static const TGeneration& Generated()
{
  static TGeneration gen;
  static bool done = false;
  if (!done) {
    std::string error;
    bool ok = GenerateArt(DataDir() + "/src", ProjectVersion(), gen, error);
    EXPECT_TRUE(ok) << error;
    done = true;
  }
  return gen;
}

TEST(ArtGen, CommittedFilesMatchTheSources)
{
  ASSERT_FALSE(Generated().Files.empty());
  for (const TGenerated& file : Generated().Files)
    EXPECT_TRUE(ReadFile(DataDir() + "/" + file.Path) == file.Bytes)
        << file.Path << " differs from its source: build the \"art\" target and commit the result";
}

// Every art file holds only what the renderer draws as meant: escape
// sequences and line feeds, no other control byte, and above all no 26,
// which ends the file for the renderer.
TEST(ArtGen, ArtFilesHoldNoStrayControlBytes)
{
  for (const TArtFile& art : Generated().Pictures) {
    std::string bytes = ReadFile(DataDir() + "/" + art.Output);
    for (size_t i = 0; i < bytes.size(); i++) {
      unsigned char b = bytes[i];
      if (b == 27)
        EXPECT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '[') << art.Output << " at " << i;
      else
        EXPECT_TRUE(b == 10 || b >= 32) << art.Output << ": byte " << int(b) << " at " << i;
    }
  }
}

// ---- Fonts -------------------------------------------------------------

// Where the game writes each font: the text, the letter spacing the game
// sets, its column and row, and the last column and row it may reach.
struct TFontUse {
  const char* Font;
  std::string Text;
  int Spacing;
  int Column, Row;
  int LastColumn, LastRow;
};

static std::vector<TFontUse> FontUses()
{
  std::vector<TFontUse> uses;
  for (const TPayRow& row : PayTable)
    uses.push_back({kBannerFont, row.Banner, 1, row.BannerColumn, 2, 79, 8});
  uses.push_back({kBannerFont, "Are you sure? (Y/N)", 1, 2, 1, 79, 8});
  // The menu panel opens on row 7.
  uses.push_back({kTitleFont, "Brennick", 1, 1, 2, 79, 6});
  for (char d = '0'; d <= '9'; d++)
    uses.push_back({kScoreFont, std::string(5, d) + "$", 0, 19, 1, 79, 8});
  // A card at column x, row y: ranks from x + 4, "10" from x + 1, within
  // x + 11 (x + 12 is the card's rounded corner) and above the suit
  // picture, which starts on row y + 4.
  const int x = 5, y = kCardTop;
  for (const char* rank : {"2", "3", "4", "5", "6", "7", "8", "9", "J", "Q", "K", "A"})
    uses.push_back({kRankFont, rank, 1, x + 4, y, x + 11, y + 3});
  uses.push_back({kRankFont, "10", 1, x + 1, y, x + 11, y + 3});
  return uses;
}

static std::string Describe(const TFontUse& use)
{
  return std::string(use.Font) + " \"" + use.Text + "\"";
}

static const TFontSource* FontNamed(const std::string& file)
{
  for (const TFontSource& font : Generated().Context.Fonts)
    if (font.FileName == file)
      return &font;
  return nullptr;
}

// Measured on the drawings themselves, with the glyphs' own rows.
TEST(ArtGen, EveryTextFitsItsRegionByTheDrawings)
{
  for (const TFontUse& use : FontUses()) {
    const TFontSource* font = FontNamed(use.Font);
    ASSERT_NE(font, nullptr) << use.Font;
    int rows = 0;
    for (unsigned char c : use.Text) {
      if (c == ' ')
        continue;
      ASSERT_TRUE(font->Glyphs[c].Present) << use.Font << " lacks " << c;
      rows = std::max(rows, int(GlyphCells(font->Glyphs[c]).size()));
    }
    EXPECT_LE(use.Column + TextExtent(*font, use.Text, use.Spacing) - 1, use.LastColumn)
        << Describe(use);
    EXPECT_LE(use.Row + rows - 1, use.LastRow) << Describe(use);
  }
}

// The cells a drawing touched: anything but a blank in attribute 7.
struct TBounds {
  int Left = 99, Right = 0, Top = 99, Bottom = 0;
};

static TBounds TouchedCells()
{
  TBounds b;
  for (int y = 1; y <= 25; y++)
    for (int x = 1; x <= 80; x++)
      if (ScreenCopyChar(x, y) != ' ' || ScreenCopyAttr(x, y) != 7) {
        b.Left = std::min(b.Left, x);
        b.Right = std::max(b.Right, x);
        b.Top = std::min(b.Top, y);
        b.Bottom = std::max(b.Bottom, y);
      }
  return b;
}

static TBounds DrawText(const TFontUse& use, int column)
{
  ConsoleTestBegin(80, 25);
  ResetFontModule();
  TextAttribute = 7;
  ClearScreen();
  LoadFont(DataDir() + "/files/" + use.Font);
  FontSpacing = uint8_t(use.Spacing);
  TextAttribute = 0x5D;  // blanks the glyphs write show up too
  WriteFontText(uint8_t(column), uint8_t(use.Row), use.Text);
  TBounds b = TouchedCells();
  ConsoleTestEnd();
  return b;
}

// The last column a text reaches through the font renderer. The renderer
// drops whatever falls on column 80 or beyond, so a text that runs over
// cannot be seen whole on the screen: every glyph is drawn alone from
// column 1 for its cells, and placed by the advance DrawGlyph reports.
static int RenderedLastColumn(const TFontUse& use)
{
  ConsoleTestBegin(80, 25);
  ResetFontModule();
  LoadFont(DataDir() + "/files/" + use.Font);
  FontSpacing = uint8_t(use.Spacing);
  int column = use.Column;
  int last = 0;
  for (unsigned char ch : use.Text) {
    TextAttribute = 7;
    ClearScreen();
    TextAttribute = 0x5D;
    int advance = DrawGlyph(1, use.Row, ch);
    TBounds b = TouchedCells();
    if (b.Left <= b.Right)
      last = std::max(last, column - 1 + b.Right);
    column += advance + FontSpacing;
  }
  ConsoleTestEnd();
  return last;
}

TEST(ArtGen, EveryTextFitsItsRegionThroughTheFontRenderer)
{
  for (const TFontUse& use : FontUses()) {
    TBounds at = DrawText(use, use.Column);
    ASSERT_LE(at.Left, at.Right) << Describe(use) << " draws nothing";
    EXPECT_GE(at.Left, use.Column) << Describe(use);
    EXPECT_GE(at.Top, use.Row) << Describe(use);
    EXPECT_LE(at.Bottom, use.LastRow) << Describe(use);
    EXPECT_LE(at.Right, use.LastColumn) << Describe(use);
    EXPECT_LE(RenderedLastColumn(use), use.LastColumn) << Describe(use);
  }
}

// Drawn on the game's own card faces: whatever the rank, the card keeps
// its rounded corners, its shadow and its suit picture; only the rank's
// own cells differ from one rank to the next.
TEST(ArtGen, RanksStayOnTheCardFace)
{
  const int x = 19, y = kCardTop;
  struct TCells {
    uint8_t Ch[10][16], Attr[10][16];  // rows y-1 to y+8, columns x-1 to x+14
  };
  auto draw = [&](int rank, int suit) {
    ConsoleTestBegin(80, 25);
    ResetFontModule();
    HomeDir = DataDir() + "/";
    TextAttribute = 7;
    ClearScreen();
    DrawCardFace(x, y, rank, suit);
    TCells c;
    for (int r = 0; r < 10; r++)
      for (int k = 0; k < 16; k++) {
        c.Ch[r][k] = ScreenCopyChar(x - 1 + k, y - 1 + r);
        c.Attr[r][k] = ScreenCopyAttr(x - 1 + k, y - 1 + r);
      }
    ConsoleTestEnd();
    return c;
  };
  for (int suit = 1; suit <= 4; suit++) {
    TCells first = draw(2, suit);
    EXPECT_EQ(first.Ch[1][1], 220) << "suit " << suit;   // the top left corner, rounded
    EXPECT_EQ(first.Ch[1][13], 220) << "suit " << suit;  // the top right corner
    for (int rank = 3; rank <= 14; rank++) {
      TCells c = draw(rank, suit);
      for (int r = 0; r < 10; r++)
        for (int k = 0; k < 16; k++) {
          bool rankCell = r >= 1 && r <= 4 && k >= 2 && k <= 12;  // x+1 to x+11, rows y to y+3
          if (!rankCell) {
            EXPECT_TRUE(c.Ch[r][k] == first.Ch[r][k] && c.Attr[r][k] == first.Attr[r][k])
                << "rank " << rank << " of suit " << suit << " changes column " << x - 1 + k
                << ", row " << y - 1 + r;
          }
        }
    }
  }
}

// ---- Art -----------------------------------------------------------------

// The screen after a display, cell by cell against the picture drawn:
// nothing scrolled, nothing on columns 79 and 80 or on row 25.
static void ExpectScreenShows(const TArtFile& art)
{
  uint8_t clearAttr = art.Canvas.ClearAttr;
  int wrong = 0;
  for (int y = 1; y <= 25; y++)
    for (int x = 1; x <= 80; x++) {
      TShownCell want{false, ' ', clearAttr};
      if (x <= kArtCols && y <= kArtRows)
        want = ShownCell(art.Canvas, x - 1, y - 1);
      if (!want.Drawn)
        want = TShownCell{false, ' ', clearAttr};
      if (!SameLook(ScreenCopyChar(x, y), ScreenCopyAttr(x, y), want.Ch, want.Attr) && wrong++ < 5)
        ADD_FAILURE() << art.Output << " at column " << x << ", row " << y << ": shows "
                      << int(ScreenCopyChar(x, y)) << " in " << std::hex
                      << int(ScreenCopyAttr(x, y)) << ", meant " << std::dec << int(want.Ch)
                      << " in " << std::hex << int(want.Attr);
    }
  EXPECT_LE(CursorRow(), 24) << art.Output;
  EXPECT_EQ(TextAttribute, 7) << art.Output << " leaves its colours behind";
}

static void ShowOnClearedScreen(const TArtFile& art, bool paced)
{
  ConsoleTestBegin(80, 25);
  ResetAnsiModule();
  TextAttribute = art.Canvas.ClearAttr;
  ClearScreen();
  std::string path = DataDir() + "/" + art.Output;
  if (paced)
    ShowAnsiPaced(path, 1);
  else
    ShowAnsi(path);
}

TEST(ArtGen, EveryPictureDrawsInside78ColumnsAnd24Rows)
{
  ASSERT_FALSE(Generated().Pictures.empty());
  for (const TArtFile& art : Generated().Pictures) {
    ShowOnClearedScreen(art, false);
    ExpectScreenShows(art);
    ConsoleTestEnd();
  }
}

// Drawn at 1 ms a byte as the game draws them, the pictures take a few
// seconds at most, and the pipe codes they are coloured with come out as
// meant.
TEST(ArtGen, PacedPicturesDrawInAFewSeconds)
{
  int paced = 0;
  for (const TArtFile& art : Generated().Pictures) {
    if (art.PacedLimit == 0)
      continue;
    paced++;
    ShowOnClearedScreen(art, true);
    EXPECT_LE(ConsoleTestClock(), uint64_t(art.PacedLimit)) << art.Output;
    EXPECT_LE(ConsoleTestClock(), 4000u) << art.Output;
    ExpectScreenShows(art);
    ConsoleTestEnd();
  }
  EXPECT_EQ(paced, 11);  // ready.ans and the ten reward pictures
}

// ---- The pay table page ------------------------------------------------

// Every example hand on the cards page scores, with the game's own rules,
// the payout it stands beside.
TEST(ArtGen, PayTableExamplesScoreTheirPayouts)
{
  int examples = 0;
  for (const TArtFile& art : Generated().Pictures)
    for (const TExampleHand& example : art.Examples) {
      for (int i = 0; i < 5; i++)
        Hand[i + 1] = Card{example.Suit[i], example.Rank[i]};
      EXPECT_EQ(ScoreHand(), example.Payout)
          << art.Output << ": the example for " << example.Payout;
      examples++;
    }
  EXPECT_EQ(examples, kPayRows - 1);  // every row but "You Loose!"
}
