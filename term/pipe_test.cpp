/*
 * Checks what codes starting with "|" do at three levels: the bytes handed to the console, the
 * TextAttribute left behind, and the cells and cursor of the screen picture.
 * ConsoleTestTakeLiteral is called once to discard earlier bytes, then again to collect those of
 * the call under test. Attributes carry the foreground in the low four bits and the background
 * above it, with blink as the top bit. Columns and rows count from 1.
 */
#include "term/pipe.h"

#include <gtest/gtest.h>

#include <string>

#include "term/console.h"

namespace {

// A fresh 80 x 25 test terminal for every test.
class Pipe : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ConsoleTestBegin();
    TextAttribute = 7;
    // Discards whatever the start handed over, so a test's first reading holds only its own bytes.
    ConsoleTestTakeLiteral();
  }
  void TearDown() override { ConsoleTestEnd(); }
};

struct TPipeCase {
  uint8_t Before;
  const char* Text;
  const char* Literal;  // what the program hands the console
  uint8_t After;
};

TEST_F(Pipe, WritesCodesAndTextByteForByte)
{
  // |14 on 0x17 replaces the low half, giving 0x1E; |17 is background 17 - 16 = 1, so 0x0F becomes
  // 0x1F. The background follows each foreground because a code such as \e[0;30m resets it. In
  // "||00" the first bar is text and reading resumes at the second, which still begins a code.
  const TPipeCase cases[] = {
      {0x07, "plain", "plain", 0x07},
      {0x17, "|14Hi|CR", "\x1b[1;33m\x1b[44mHi\r\n", 0x1E},
      {0x0F, "|17", "\x1b[1;37m\x1b[44m", 0x1F},
      {0x1E, "|00", "\x1b[0;30m\x1b[44m", 0x10},
      {0x4E, "|23", "\x1b[1;33m\x1b[47m", 0x7E},
      {0x1E, "|16", "\x1b[1;33m\x1b[40m", 0x0E},
      // Blink is dropped when the background is read.
      {0x9E, "|02", "\x1b[0;32m\x1b[44m", 0x12},
      // Not codes: the "|" and both characters are text.
      {0x07, "|7a", "|7a", 0x07},
      {0x07, "|24", "|24", 0x07},
      {0x07, "|cl", "|cl", 0x07},
      {0x07, "|PA", "|PA", 0x07},
      {0x07, "| 5", "| 5", 0x07},
      {0x17, "||00", "|\x1b[0;30m\x1b[44m", 0x10},
      {0x07, "|1|15x", "|1\x1b[1;37m\x1b[40mx", 0x0F},
      {0x07, "ab|", "ab|", 0x07},
      {0x07, "ab|1", "ab|1", 0x07},
      {0x07, "|", "|", 0x07},
      {0x07, "", "", 0x07},
      {0x07, "a|CRb", "a\r\nb", 0x07},
  };
  for (const TPipeCase& c : cases) {
    MoveCursor(1, 5);
    TextAttribute = c.Before;
    ConsoleTestTakeLiteral();
    WritePipe(c.Text);
    EXPECT_EQ(ConsoleTestTakeLiteral(), c.Literal) << '"' << c.Text << '"';
    EXPECT_EQ(TextAttribute, c.After) << '"' << c.Text << '"';
  }
}

// SendColour sets the attribute itself; it must be what the console would
// read from the sequences it hands on, from any attribute, and with both
// halves the attribute of the two colours.
TEST_F(Pipe, TheAttributeSetIsTheOneTheSequencesGive)
{
  // Foreground 16 and background 8 lie one past the last colour and hand over nothing for their
  // half; with both, the starting attribute must survive, blink included.
  const uint8_t starts[] = {0x00, 0x07, 0x17, 0x8E, 0xF0, 0x9F};
  for (uint8_t start : starts)
    for (int fg = 0; fg <= 16; fg++)
      for (int bg = 0; bg <= 8; bg++) {
        SCOPED_TRACE(std::to_string(start) + " " + std::to_string(fg) + " " + std::to_string(bg));
        TextAttribute = start;
        ConsoleTestTakeLiteral();
        SendColour(static_cast<uint8_t>(fg), static_cast<uint8_t>(bg));
        uint8_t direct = TextAttribute;
        std::string handed = ConsoleTestTakeLiteral();
        EXPECT_EQ(handed, std::string(fg <= 15 ? ForegroundCode[fg] : "") +
                              (bg <= 7 ? BackgroundCode[bg] : ""));
        // The replay needs the same start, since a sequence for one half leaves part of the old
        // attribute standing.
        TextAttribute = start;
        WriteText(handed);
        EXPECT_EQ(direct, TextAttribute);
        if (fg <= 15 && bg <= 7) {
          EXPECT_EQ(direct, bg * 16 + fg);
        }
      }
}

TEST_F(Pipe, TextsAreCutAt255)
{
  WritePipe(std::string(300, 'x'));
  EXPECT_EQ(ConsoleTestTakeLiteral(), std::string(255, 'x'));
}

TEST_F(Pipe, TheColourReachesTheScreen)
{
  MoveCursor(1, 3);
  TextAttribute = 0x17;
  WritePipe("|14Hi|CRo");
  EXPECT_EQ(ScreenCopyChar(1, 3), 'H');
  EXPECT_EQ(ScreenCopyAttr(1, 3), 0x1E);
  EXPECT_EQ(ScreenCopyAttr(2, 3), 0x1E);
  EXPECT_EQ(ScreenCopyChar(1, 4), 'o');
  EXPECT_EQ(CursorColumn(), 2);
  EXPECT_EQ(CursorRow(), 4);
}

TEST_F(Pipe, ClearScreenTakesTheColoursInForce)
{
  WritePipe("junk");
  TextAttribute = 0x4E;
  WritePipe("x|CL");
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  for (int x : {1, 40, 80})
    for (int y : {1, 13, 25}) {
      EXPECT_EQ(ScreenCopyChar(x, y), ' ');
      EXPECT_EQ(ScreenCopyAttr(x, y), 0x4E);
    }
  // |16 acts before |CL in the same text: 0x4E loses its red background and the blanks take 0x0E.
  WritePipe("|16|CL");
  EXPECT_EQ(ScreenCopyAttr(40, 13), 0x0E);
}

TEST_F(Pipe, WriteAtKeepsTheAttributeAndShowsControlsSafely)
{
  TextAttribute = 7;
  WriteAt(31, 7, 0x1F, "Enter Name:");
  const std::string label = "Enter Name:";
  for (int i = 0; i < 11; i++) {
    EXPECT_EQ(ScreenCopyChar(31 + i, 7), static_cast<uint8_t>(label[i]));
    EXPECT_EQ(ScreenCopyAttr(31 + i, 7), 0x1F);
  }
  EXPECT_EQ(TextAttribute, 7);
  EXPECT_EQ(CursorColumn(), 42);
  EXPECT_EQ(CursorRow(), 7);

  ConsoleTestTakeLiteral();
  // ESC, CR and LF each become one '?', so the columns still match the text's length and "Guy"
  // stays on row 2; |14 is plain text here.
  WriteAt(1, 2, 0x0E, "Bad\x1b[2J\r\nGuy|14");
  EXPECT_EQ(ConsoleTestTakeLiteral(), "Bad?[2J??Guy|14");
  EXPECT_EQ(ScreenCopyChar(4, 2), '?');
  EXPECT_EQ(ScreenCopyChar(1, 2), 'B');
  EXPECT_EQ(ScreenCopyChar(40, 13), ' ');  // nothing cleared
}

TEST_F(Pipe, WritePipeAtStartsFromItsAttribute)
{
  TextAttribute = 0x47;
  // The code takes no column: A lands in 10, B in 11, and the cursor stops at 12.
  WritePipeAt(10, 4, 0x1F, "A|12B");
  EXPECT_EQ(ScreenCopyAttr(10, 4), 0x1F);
  EXPECT_EQ(ScreenCopyAttr(11, 4), 0x1C);
  EXPECT_EQ(TextAttribute, 0x47);
  EXPECT_EQ(CursorColumn(), 12);
}

TEST_F(Pipe, SetForegroundTakesTheLowBitsAndSendsNothing)
{
  TextAttribute = 0x40;
  // 117 is 0x75; its low four bits, 5, join the kept background 0x40.
  SetForeground(117);
  EXPECT_EQ(TextAttribute, 0x45);
  SetForeground(0x0F);
  EXPECT_EQ(TextAttribute, 0x4F);
  EXPECT_EQ(ConsoleTestTakeLiteral(), "");
}

TEST_F(Pipe, CursorToColumnMovesAlongTheRow)
{
  // The count is the distance, 12 - 5 = 7 to the left. No distance must send nothing, because a
  // count of 0 is read as 1.
  struct {
    int From;
    uint8_t To;
    const char* Literal;
  } cases[] = {
      {12, 5, "\x1b[7D"},
      {5, 5, ""},
      {3, 40, "\x1b[37C"},
      {1, 80, "\x1b[79C"},
  };
  for (const auto& c : cases) {
    MoveCursor(c.From, 6);
    ConsoleTestTakeLiteral();
    CursorToColumn(c.To);
    EXPECT_EQ(ConsoleTestTakeLiteral(), c.Literal) << c.From << " to " << int(c.To);
    EXPECT_EQ(CursorColumn(), c.To);
    EXPECT_EQ(CursorRow(), 6);
  }
}

TEST_F(Pipe, StartTerminalSelectsThePcSetAndResets)
{
  TextAttribute = 0x1F;
  StartTerminal();
  // The parser passes \e(U through without drawing anything, so the cursor stays in column 1, and
  // \e[0m brings the attribute back to 7.
  EXPECT_EQ(ConsoleTestTakeLiteral(), "\x1b(U\x1b[0m");
  EXPECT_EQ(TextAttribute, 7);
  EXPECT_EQ(CursorColumn(), 1);
}

}  // namespace
