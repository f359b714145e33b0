#include "art/TDF.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "art/testing/test_fonts.h"
#include "base/strutil.h"
#include "base/testing/tempdir.h"
#include "term/console.h"

namespace {

class TdfTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ConsoleTestBegin(80, 25);
    ResetFontModule();
    Dir = Temp.Path.string();
  }
  // A fresh screen and font state for one case of a table.
  void Restart()
  {
    ConsoleTestEnd();
    ConsoleTestBegin(80, 25);
    ResetFontModule();
  }
  void TearDown() override { ConsoleTestEnd(); }

  std::string Write(const std::string& name, const std::string& bytes)
  {
    std::string path = Dir + "/" + name;
    WriteFile(path, bytes);
    return path;
  }

  std::string Load(const std::vector<std::string>& fonts)
  {
    std::string path = Write("font.tdf", BuildFontFile(fonts));
    LoadFont(path);
    return path;
  }

  TTempDir Temp{"brennick-tdf"};
  std::string Dir;
};

std::string Row(int y, int x1, int x2)
{
  std::string s;
  for (int x = x1; x <= x2; ++x)
    s += static_cast<char>(ScreenCopyChar(x, y));
  return s;
}

size_t Count(const std::string& text, const std::string& part)
{
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

bool RowBlank(int y)
{
  return Row(y, 1, 80) == std::string(80, ' ');
}

struct TCursor {
  int Column, Row;
};
TCursor Cursor()
{
  return {CursorColumn(), CursorRow()};
}

TEST_F(TdfTest, SignatureIsTestedWithoutRegardToCase)
{
  struct {
    const char* Signature;
    bool Valid;
  } cases[] = {
      {"THEDRAW FONTS FILE", true}, {"TheDraw Fonts File", true},  {"thedraw fonts file", true},
      {"tHEdRAW fONTS fILE", true}, {"THEDRAW FONTS FILX", false}, {"THEDRAW_FONTS FILE", false},
      {"THEDRAW FONTS", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Signature);
    Restart();
    std::string file = BuildFontFile({BuildFont(SampleBlockFont())}, c.Signature);
    file[0] = '\xEE';  // the length and end characters may hold anything
    file[19] = '\x00';
    LoadFont(Write("sig.tdf", file));
    EXPECT_EQ(FontCatalogue.size(), c.Valid ? 1u : 0u);
    EXPECT_EQ(FontHeaderValid(CurrentFontHeader), c.Valid);
  }
}

TEST_F(TdfTest, LastOfSeveralFontsIsCurrent)
{
  TTestFont third = SampleColourFont();
  third.Spacing = 2;
  Load({BuildFont(SampleBlockFont()), BuildFont(SampleOutlineFont()), BuildFont(third)});
  ASSERT_EQ(FontCatalogue.size(), 3u);
  EXPECT_EQ(FontCatalogue[0].Name, "Blocky");
  EXPECT_EQ(FontCatalogue[1].Name, "Lines");
  EXPECT_EQ(FontCatalogue[2].Name, "Painted");
  EXPECT_EQ(FontCatalogue[0].Offset, 20);
  EXPECT_EQ(FontCatalogue[1].Offset, 20 + static_cast<int>(BuildFont(SampleBlockFont()).size()));
  EXPECT_EQ(FontCatalogue[1].FontType, ftOutline);
  EXPECT_EQ(CurrentFont, 3);
  EXPECT_EQ(CurrentFontHeader.FontType, ftColour);
  EXPECT_EQ(FontSpacing, 2);

  WriteFontText(10, 3, "AB");
  EXPECT_EQ(Row(3, 10, 16), "AA  BBB");  // A is 2 wide, then 2 of spacing
  EXPECT_EQ(Row(4, 10, 11), "aa");
  EXPECT_EQ(ScreenCopyAttr(10, 3), 0x1E);
  EXPECT_EQ(ScreenCopyAttr(14, 3), 0x4F);
  EXPECT_EQ(TextAttribute, 0x4F);  // the last cell read
}

TEST_F(TdfTest, HeaderValidityAndStepping)
{
  // Byte 1 of the magic may hold anything; a header whose byte 2 is not 0
  // is stepped over one header size at a time, glyph block included.
  TTestFont odd = SampleBlockFont();
  odd.Name = "Odd";
  odd.Magic1 = 0x00;
  std::string bad = BuildFont(SampleColourFont());
  bad[2] = 0x01;
  std::string pad(213 * 3 - bad.size() % 213, '\0');  // whole header sizes
  std::string good = BuildFont(SampleOutlineFont());
  Load({BuildFont(odd), bad + pad, good});
  ASSERT_EQ(FontCatalogue.size(), 2u);
  EXPECT_EQ(FontCatalogue[0].Name, "Odd");
  EXPECT_EQ(FontCatalogue[1].Name, "Lines");

  // Off the 213-byte grid, the font after an invalid header is not found.
  ResetFontModule();
  Load({BuildFont(odd), bad + "x", good});
  ASSERT_EQ(FontCatalogue.size(), 1u);
  EXPECT_EQ(FontCatalogue[0].Name, "Odd");
}

TEST_F(TdfTest, OnlyFFFFMarksAMissingCharacter)
{
  // Glyph offsets whose low byte is 0xFF (0x00FF, 0x01FF) are real.
  std::string block(0x1FF + 5, '\0');
  block.replace(0, 5, std::string("\x02\001aa", 4) + '\0');
  block.replace(0x0FF, 5, std::string("\x02\001xy", 4) + '\0');
  block.replace(0x1FF, 5, std::string("\x02\001zw", 4) + '\0');
  std::string header = BuildFont(TTestFont{"Far", ftBlock, 0, {}}).substr(0, 213);
  PutWord(header, 23, static_cast<uint16_t>(block.size()));
  PutWord(header, 25 + 2 * ('A' - 33), 0x0000);
  PutWord(header, 25 + 2 * ('X' - 33), 0x00FF);
  PutWord(header, 25 + 2 * ('Y' - 33), 0x01FF);
  Load({header + block});
  WriteFontText(1, 1, "XYA");
  EXPECT_EQ(Row(1, 1, 7), "xyzwaa ");
}

TEST_F(TdfTest, AdvanceAndSpacing)
{
  struct {
    const char* Name;
    std::string Text;
    int Spacing;  // -1 keeps the file's value (1)
    std::string Expect;
  } cases[] = {
      // A (3 wide), space (1), B: B starts at x + 3 + 1 + 1 + 1 + 1.
      {"space between", "A B", -1, "/#\\   ##)"},
      {"spacing 0", "ABC", 0, "/#\\##)#="},
      {"missing glyph", "AZB", 0, "/#\\ ##)"},
      {"lower case is not raised", "aB", 0, " ##)"},
      {"control and high bytes", std::string("\x01\xB0") + "A", 0, "  /#\\"},
      {"spacing 3", "AB", 3, "/#\\   ##)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Restart();
    Load({BuildFont(SampleBlockFont())});
    if (c.Spacing >= 0)
      FontSpacing = static_cast<uint8_t>(c.Spacing);
    WriteFontText(5, 2, c.Text);
    EXPECT_EQ(Row(2, 5, 4 + static_cast<int>(c.Expect.size())), c.Expect);
    EXPECT_EQ(Row(2, 1, 4), "    ");
  }
  // The file keeps its own spacing: the next load brings it back.
  LoadFont(Dir + "/font.tdf");
  EXPECT_EQ(FontSpacing, 1);
}

TEST_F(TdfTest, GlyphRowsAndCursor)
{
  Load({BuildFont(SampleBlockFont())});
  TextAttribute = 0x1C;
  WriteFontText(20, 5, "AB");
  EXPECT_EQ(Row(5, 20, 26), "/#\\ ##)");
  EXPECT_EQ(Row(6, 20, 26), "#-# ##)");
  EXPECT_EQ(ScreenCopyAttr(20, 5), 0x1C);
  EXPECT_EQ(TextAttribute, 0x1C);  // a block font leaves it as set
  EXPECT_EQ(Cursor().Column, 27);  // after the last cell written
  EXPECT_EQ(Cursor().Row, 6);
}

TEST_F(TdfTest, RightEdgeAndBottomCutTheGlyph)
{
  TTestFont tall{
      "Tall",
      ftColour,
      0,
      {{'A', 4, 3, ColourCells("abcd\refgh\rijkl", 0x21)}, {'B', 1, 1, ColourCells("q", 0x5E)}}};
  Load({BuildFont(tall)});
  // Columns 78 and 79 show; column 80 and beyond never do, but each
  // cell's attribute is still applied.
  WriteFontText(78, 24, "AB");
  EXPECT_EQ(Row(24, 77, 80), " ab ");
  EXPECT_EQ(Row(25, 77, 80), " ef ");
  EXPECT_EQ(ScreenCopyAttr(78, 24), 0x21);
  EXPECT_EQ(TextAttribute, 0x5E);  // B lies at column 82 and draws nothing
  EXPECT_TRUE(RowBlank(23));
  EXPECT_TRUE(RowBlank(1));  // nothing wrapped or scrolled
}

TEST_F(TdfTest, LongTextNeverWrapsToTheLeft)
{
  TTestFont font{"Wide", ftBlock, 0, {{'A', 4, 1, "aaaa"}, {'B', 4, 1, "bbbb"}}};
  Load({BuildFont(font)});
  WriteFontText(1, 1, "B" + std::string(100, 'A'));  // reaches column 401
  EXPECT_EQ(Row(1, 1, 4), "bbbb");
  EXPECT_EQ(Row(1, 5, 79), std::string(75, 'a'));
  EXPECT_EQ(ScreenCopyChar(80, 1), ' ');
}

TEST_F(TdfTest, OutlineAndInvalidFontsDrawNothing)
{
  Load({BuildFont(SampleOutlineFont())});
  ASSERT_EQ(FontCatalogue.size(), 1u);
  WriteFontText(12, 7, "AAA");
  EXPECT_EQ(Cursor().Column, 12);
  EXPECT_EQ(Cursor().Row, 7);
  EXPECT_TRUE(RowBlank(7));

  // Bad signature: nothing current; the cursor still moves to x, y.
  LoadFont(Write("bad.tdf", BuildFontFile({BuildFont(SampleBlockFont())}, "NOT A FONT FILE   ")));
  EXPECT_TRUE(FontCatalogue.empty());
  WriteFontText(3, 4, "AB");
  EXPECT_EQ(Cursor().Column, 3);
  EXPECT_EQ(Cursor().Row, 4);
  EXPECT_TRUE(RowBlank(4));
}

TEST_F(TdfTest, NothingDrawnBeforeAFontIsLoaded)
{
  WriteFontText(5, 5, "AB");
  EXPECT_EQ(Cursor().Column, 5);
  EXPECT_TRUE(RowBlank(5));
  EXPECT_EQ(ConsoleTestTakeLiteral().find(kFontOpenError), std::string::npos);
}

TEST_F(TdfTest, ColourCellsAndEndByte)
{
  // The end byte reads no attribute; the last cell read sets the attribute
  // even when it is dropped at column 80.
  TTestFont font{"C", ftColour, 0, {{'A', 2, 1, ColourCells("xy", 0x3A)}}};
  Load({BuildFont(font)});
  TextAttribute = 0x07;
  WriteFontText(79, 1, "A");
  EXPECT_EQ(ScreenCopyChar(79, 1), 'x');
  EXPECT_EQ(ScreenCopyChar(80, 1), ' ');
  EXPECT_EQ(TextAttribute, 0x3A);
}

TEST_F(TdfTest, FilesThatEndEarly)
{
  std::string block = BuildFont(SampleBlockFont());
  std::string colour = BuildFont(SampleColourFont());
  std::string whole = BuildFontFile({block, colour});
  struct {
    const char* Name;
    std::string File;
    size_t Fonts;
    std::string Expect;  // row 1, columns 1-8, after writing "AB"
  } cases[] = {
      {"shorter than the file header", whole.substr(0, 12), 0, "        "},
      {"last header cut short", whole.substr(0, 20 + block.size() + 100), 1, "/#\\ ##) "},
      // The colour font's B glyph starts after A's 2+9+1 bytes; cut inside
      // B's second cell: the first cell shows, the partial one does not.
      {"glyph stops inside a cell", whole.substr(0, 20 + block.size() + 213 + 12 + 2 + 3), 2,
       "AAB     "},
      {"glyph header past the end", whole.substr(0, 20 + block.size() + 213 + 12), 2, "AA      "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Restart();
    LoadFont(Write("short.tdf", c.File));
    EXPECT_EQ(FontCatalogue.size(), c.Fonts);
    WriteFontText(1, 1, "AB");
    EXPECT_EQ(Row(1, 1, 8), c.Expect);
  }
}

TEST_F(TdfTest, AtMost255FontsAreCatalogued)
{
  std::vector<std::string> fonts;
  for (int i = 0; i < 300; ++i) {
    std::string name = "F";
    name += std::to_string(i);
    TTestFont f{name, ftBlock, 0, {{'A', 1, 1, std::string(1, static_cast<char>('a' + i % 26))}}};
    fonts.push_back(BuildFont(f));
  }
  Load(fonts);
  ASSERT_EQ(FontCatalogue.size(), 255u);
  EXPECT_EQ(CurrentFont, 255);
  EXPECT_EQ(FontCatalogue.back().Name, "F254");
  WriteFontText(1, 1, "A");
  EXPECT_EQ(ScreenCopyChar(1, 1), 'a' + 254 % 26);
}

TEST_F(TdfTest, MissingPathKeepsThePreviousFont)
{
  Load({BuildFont(SampleBlockFont())});
  std::string kept = FontFilePath;
  LoadFont(Dir + "/absent.tdf");
  EXPECT_EQ(FontFilePath, kept);
  WriteFontText(1, 1, "C");
  EXPECT_EQ(Row(1, 1, 2), "#=");
}

TEST_F(TdfTest, UnopenableFilesReportEachCharacter)
{
  std::string path = Load({BuildFont(SampleBlockFont())});
  ConsoleTestTakeLiteral();
  // A name that exists but is no readable file: the message, and the old
  // catalogue stays while the path is replaced.
  std::filesystem::create_directory(Dir + "/dir.tdf");
  LoadFont(Dir + "/dir.tdf");
  EXPECT_EQ(ConsoleTestTakeLiteral(), std::string(kFontOpenError) + "\r\n");
  EXPECT_EQ(FontCatalogue.size(), 1u);
  WriteFontText(1, 5, "A B");
  EXPECT_EQ(Count(ConsoleTestTakeLiteral(), std::string(kFontOpenError) + "\r\n"), 2u);

  // A FIFO (no writer) and an endless device: the same message, at once.
  std::string fifo = Dir + "/fifo.tdf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& other : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(other);
    LoadFont(other);
    EXPECT_EQ(ConsoleTestTakeLiteral(), std::string(kFontOpenError) + "\r\n");
    EXPECT_EQ(FontCatalogue.size(), 1u);
  }

  // The font file gone between load and drawing: one message per letter.
  Restart();
  LoadFont(path);
  std::filesystem::remove(path);
  ConsoleTestTakeLiteral();
  WriteFontText(1, 10, "AB C");
  EXPECT_EQ(Count(ConsoleTestTakeLiteral(), kFontOpenError), 3u);
  EXPECT_EQ(ScreenCopyChar(1, 10), 'E');  // the message itself, no glyph
}

TEST_F(TdfTest, ControlBytesInCellsAreShownAsCharacters)
{
  // A glyph cell holding an escape must not reach the terminal as one.
  TTestFont font{"Ctl", ftBlock, 0, {{'A', 3, 1, std::string("\x1b[2J", 4)}}};
  Load({BuildFont(font)});
  WriteFontText(1, 3, "A");
  std::string standIn = SafeText("\x1b");
  ASSERT_EQ(standIn.size(), 1u);
  EXPECT_EQ(ScreenCopyChar(1, 3), static_cast<uint8_t>(standIn[0]));
  EXPECT_EQ(Row(3, 2, 4), "[2J");
  EXPECT_EQ(ConsoleTestTakeLiteral().find("\x1b[2J"), std::string::npos);
}

TEST_F(TdfTest, GlyphDataChangedOnDiskIsSeen)
{
  std::string path = Load({BuildFont(SampleBlockFont())});
  TTestFont changed = SampleBlockFont();
  changed.Glyphs[0].Cells = "123\r456";
  std::ofstream(path, std::ios::binary) << BuildFontFile({BuildFont(changed)});
  WriteFontText(1, 1, "A");
  EXPECT_EQ(Row(1, 1, 3), "123");
}

}  // namespace
