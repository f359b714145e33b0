/*
 * Checks the console layer through its public calls, with the memory terminal in the caller's
 * place. A test scripts keys, lets the program side draw, pause or read, then looks at the
 * results: the screen copy and cursor at once, the bytes sent after a flush or a wait, and the
 * virtual clock and the counts of writes and waits. Taking the output also empties it, so a test
 * can discard what came earlier and then take just the part it checks. Table tests begin the
 * terminal anew for each row, so that no row inherits the cursor, colour or keys of the one
 * before.
 */
#include "term/console.h"
#include "base/fatal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Every test runs on the memory terminal.
class Console : public ::testing::Test {
 protected:
  // A test may call ConsoleTestBegin again in its body, with no ConsoleTestEnd between: the
  // picture, the clock and the counts start over.
  void SetUp() override { ConsoleTestBegin(); }
  void TearDown() override { ConsoleTestEnd(); }
};

// Columns and rows are 1-based and both ends are included, so columns 5 to 9 give five characters.
// They are screen positions even while a narrower window is set.
std::string RowText(int y, int from = 1, int to = 80)
{
  std::string s;
  for (int x = from; x <= to; x++)
    s += static_cast<char>(ScreenCopyChar(x, y));
  return s;
}

// Reads keys until the script runs out.
std::vector<int> KeysOf(const std::string& bytes)
{
  // An extended key fills two entries, 0 and then its code. The loop ends by the TConsoleQuit that
  // GetKey throws when the script is used up; the caller then counts as gone, so another script
  // needs ConsoleTestBegin first.
  ConsoleTestKeys(bytes);
  std::vector<int> keys;
  try {
    for (;;)
      keys.push_back(GetKey());
  } catch (const TConsoleQuit&) {}
  return keys;
}

// The fixture does not reset this, so a test that counts hangups sets it to 0 itself.
int HangupCalls = 0;
void CountHangup()
{
  HangupCalls++;
}

}  // namespace

// ---- The screen model ----------------------------------------------------

TEST_F(Console, ControlsAndCursorSequences)
{
  struct {
    // A sequence names the row first, the expected pair the column first: "\x1b[5;10H" ends at x
    // 10, y 5. A bare line feed also returns to column 1. Save and restore are written "\0337" and
    // "\0338" because an octal escape stops after three digits, while "\x1b7" would be read as one
    // hex number.
    const char* text;
    int x, y;
  } cases[] = {
      {"abc", 4, 1},
      {"abc\r", 1, 1},
      {"abc\n", 1, 2},
      {"abc\b\b", 2, 1},
      {"\b", 1, 1},
      {"\x1b[5;10H", 10, 5},
      {"\x1b[5;10f", 10, 5},
      {"\x1b[H", 1, 1},
      {"\x1b[;7H", 7, 1},
      {"\x1b[99;99H", 80, 25},  // clamped like a terminal
      {"\x1b[5;10H\x1b[2A", 10, 3},
      {"\x1b[5;10H\x1b[A", 10, 4},
      {"\x1b[5;10H\x1b[9A", 10, 1},
      {"\x1b[5;10H\x1b[3B", 10, 8},
      {"\x1b[5;10H\x1b[99B", 10, 25},
      {"\x1b[5;10H\x1b[5C", 15, 5},
      {"\x1b[5;10H\x1b[99C", 80, 5},
      {"\x1b[5;10H\x1b[4D", 6, 5},
      {"\x1b[5;10H\x1b[99D", 1, 5},
      {"\x1b[5;10H\x1b[s\x1b[1;1H\x1b[u", 10, 5},
      {"\x1b[5;10H\0337\x1b[1;1Hxx\0338", 10, 5},
      {"\x1b[5;10Hab\x1b[K", 12, 5},
      {"\x1b[5;10H\x1b[2J", 1, 1},
  };
  for (const auto& c : cases) {
    ConsoleTestBegin();
    WriteText(c.text);
    EXPECT_EQ(CursorColumn(), c.x) << c.text;
    EXPECT_EQ(CursorRow(), c.y) << c.text;
  }
}

TEST_F(Console, AttributeSequences)
{
  // The low three bits are the text colour, 0x08 bright, the next three bits the background and
  // 0x80 blink. For "\x1b[1;31m" on 0x07, the 1 adds 0x08 and the digit 1 picks colour 4 from
  // 04261537, which gives 0x0C.
  struct {
    uint8_t before;
    const char* text;
    uint8_t after;
  } cases[] = {
      {0x1E, "\x1b[0m", 0x07},
      {0x1E, "\x1b[m", 0x07},
      {0x07, "\x1b[1;31m", 0x0C},
      {0x07, "\x1b[0;34m", 0x01},
      {0x07, "\x1b[1;33m\x1b[44m", 0x1E},
      {0x8E, "\x1b[44m", 0x1E},  // a background clears blink, as in the art
      {0x07, "\x1b[5m", 0x87},
      {0x0F, "\x1b[36m", 0x0B},  // bright stays, colour digit through 04261537
      {0x07, "\x1b[43m", 0x67},
      {0x07, "\x1b[7m", 0x70},     // reverse video
      {0x07, "\x1b[4;22m", 0x07},  // unknown parameters change nothing
  };
  for (const auto& c : cases) {
    ConsoleTestBegin();
    // TextAttribute is both input and result: sequences in the text change the same variable the
    // program sets directly.
    TextAttribute = c.before;
    WriteText(c.text);
    EXPECT_EQ(TextAttribute, c.after) << c.text;
  }
}

TEST_F(Console, TextLandsInScreenCopyInItsAttribute)
{
  TextAttribute = 0x1F;
  WriteText("\x1b[3;5HHello");
  EXPECT_EQ(RowText(3, 5, 9), "Hello");
  EXPECT_EQ(ScreenCopyAttr(5, 3), 0x1F);
  EXPECT_EQ(ScreenCopyAttr(10, 3), 0x07);
  // Positions off the screen, here column 0, column 81 and row 26, read as a blank in attribute 7
  // instead of failing.
  EXPECT_EQ(ScreenCopyChar(0, 3), ' ');
  EXPECT_EQ(ScreenCopyAttr(81, 1), 7);
  EXPECT_EQ(ScreenCopyChar(1, 26), ' ');
}

TEST_F(Console, WrapAtColumn80AndScrollAfterTheLastCell)
{
  // Columns 79 and 80 take a and b; c wraps to column 1 of row 2 and leaves the cursor at column
  // 2.
  MoveCursor(79, 1);
  WriteText("abc");
  EXPECT_EQ(ScreenCopyChar(79, 1), 'a');
  EXPECT_EQ(ScreenCopyChar(80, 1), 'b');
  EXPECT_EQ(ScreenCopyChar(1, 2), 'c');
  EXPECT_EQ(CursorColumn(), 2);
  EXPECT_EQ(CursorRow(), 2);

  ConsoleTestBegin();
  WriteText("top");
  MoveCursor(80, 25);
  // A colour unlike the default shows what fills the new bottom row: the scroll uses the current
  // TextAttribute. It happens as soon as the last cell is written, without waiting for another
  // character.
  TextAttribute = 0x20;
  WriteChar('Z');
  // The screen moved up one row: the Z is on row 24, row 25 is new.
  EXPECT_EQ(RowText(1, 1, 3), "   ");
  EXPECT_EQ(ScreenCopyChar(80, 24), 'Z');
  EXPECT_EQ(ScreenCopyChar(80, 25), ' ');
  EXPECT_EQ(ScreenCopyAttr(1, 25), 0x20);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 25);
}

TEST_F(Console, LineFeedScrollsAtTheBottom)
{
  WriteText("first\x1b[25;1Hlast\n");
  EXPECT_EQ(RowText(24, 1, 4), "last");
  EXPECT_EQ(RowText(1, 1, 5), "     ");
  EXPECT_EQ(CursorRow(), 25);
}

TEST_F(Console, MoveCursorIgnoresPositionsPastTheWindow)
{
  MoveCursor(10, 5);
  // A position past the right or bottom edge is refused whole: row 6 would be valid, yet the row
  // stays 5 too.
  MoveCursor(81, 6);
  EXPECT_EQ(CursorColumn(), 10);
  EXPECT_EQ(CursorRow(), 5);
  MoveCursor(11, 26);
  EXPECT_EQ(CursorColumn(), 10);
  // Zero keeps that coordinate and still applies the other: (0, 7) from column 10, row 5 goes to
  // column 10, row 7.
  MoveCursor(0, 7);
  EXPECT_EQ(CursorColumn(), 10);
  EXPECT_EQ(CursorRow(), 7);
  MoveCursor(3, 0);
  EXPECT_EQ(CursorColumn(), 3);
  EXPECT_EQ(CursorRow(), 7);
  MoveCursor(80, 25);
  EXPECT_EQ(CursorColumn(), 80);
  EXPECT_EQ(CursorRow(), 25);
}

TEST_F(Console, ClearsUseTextAttribute)
{
  WriteText("xxxxxxxxxx");
  TextAttribute = 0x4E;
  ClearScreen();
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_EQ(ScreenCopyChar(1, 1), ' ');
  EXPECT_EQ(ScreenCopyAttr(1, 1), 0x4E);
  EXPECT_EQ(ScreenCopyAttr(80, 25), 0x4E);

  TextAttribute = 7;
  // The erase runs from the cursor to the row's end in the colour just set: bright and background
  // 1 on 0x07 give 0x1F from column 3 on, while columns 1 and 2 keep 0x07.
  WriteText("\x1b[2;1Habcdef\x1b[2;3H\x1b[1;44m\x1b[K");
  EXPECT_EQ(RowText(2, 1, 4), "ab  ");
  EXPECT_EQ(ScreenCopyAttr(3, 2), 0x1F);
  EXPECT_EQ(ScreenCopyAttr(80, 2), 0x1F);
  EXPECT_EQ(ScreenCopyAttr(2, 2), 0x07);
}

TEST_F(Console, NarrowWindowWrapsAndScrollsInside)
{
  WriteText("\x1b[2;2Houtside");
  SetWindow(10, 5, 14, 6);
  EXPECT_EQ(WindowLeft(), 10);
  EXPECT_EQ(WindowBottom(), 6);
  WriteText("abcdefghijkl");
  // Ten cells hold twelve letters: the window scrolled once.
  EXPECT_EQ(RowText(5, 10, 14), "fghij");
  EXPECT_EQ(RowText(6, 10, 14), "kl   ");
  // The cursor counts from the window's corner: after k and l in screen columns 10 and 11 of row
  // 6, it is at column 3, row 2.
  EXPECT_EQ(CursorColumn(), 3);
  EXPECT_EQ(CursorRow(), 2);
  EXPECT_EQ(RowText(2, 2, 8), "outside");
  ClearScreen();
  EXPECT_EQ(RowText(5, 10, 14), "     ");
  EXPECT_EQ(RowText(2, 2, 8), "outside");
}

TEST_F(Console, ControlBytesOtherThanTheKnownOnesAreDropped)
{
  // The delete byte is in octal because "\x7fb" would take the b as another hex digit.
  WriteText(std::string("a\x01\x0b\177b", 5));
  EXPECT_EQ(RowText(1, 1, 3), "ab ");
  EXPECT_EQ(CursorColumn(), 3);
}

// ---- What reaches the terminal ---------------------------------------------

TEST_F(Console, ARunOfWritesGoesOutInOneWriteAtTheNextWait)
{
  // A key scripted for later arrives at a wait. So the x added below is read first, and the y
  // costs the last GetKey a wait and a write.
  ConsoleTestKeysLater("y");
  ClearScreen();
  for (int i = 0; i < 50; i++)
    WriteText("line\r\n");
  // Neither a zero pause nor a look for keys is a wait, so the fifty lines stay unsent.
  Pause(0);
  KeyWaiting();
  EXPECT_EQ(ConsoleStats().WriteCalls, 0u);
  Pause(10);
  EXPECT_EQ(ConsoleStats().WriteCalls, 1u);
  EXPECT_EQ(ConsoleStats().Waits, 1u);
  WriteText("more");
  ConsoleTestKeys("x");
  // A key typed ahead is read without a wait: nothing goes out for it.
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_EQ(ConsoleStats().WriteCalls, 1u);
  EXPECT_EQ(ConsoleStats().Waits, 1u);
  ConsoleTestTakeOutput();
  WriteText("!");
  EXPECT_EQ(GetKey(), 'y');
  EXPECT_EQ(ConsoleStats().WriteCalls, 2u);
  EXPECT_EQ(ConsoleStats().Waits, 2u);
}

// Keys typed ahead are read one after the other without a wait, so only
// the picture the program waits on at last goes out, with what each key
// changed on the way.
TEST_F(Console, KeysTypedAheadSendNothingUntilARealWait)
{
  ClearScreen();
  WriteText("menu");
  ConsoleTestKeys("abc");
  ConsoleTestKeysLater("d");
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_EQ(ConsoleStats().WriteCalls, 0u);
  std::string typed;
  // The first two passes read b and c, already typed. The third finds no key and waits for d, so
  // the single write carries three stars over the first letters of "menu".
  for (int i = 0; i < 3; i++) {
    MoveCursor(1, 1);
    WriteText(std::string(i + 1, '*'));
    typed += static_cast<char>(GetKey());
  }
  EXPECT_EQ(typed, "bcd");
  EXPECT_EQ(ConsoleStats().Waits, 1u);
  EXPECT_EQ(ConsoleStats().WriteCalls, 1u);
  EXPECT_EQ(RowText(1, 1, 4), "***u");
  std::string sent = ConsoleTestTakeOutput();
  EXPECT_NE(sent.find("***u"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("menu"), std::string::npos) << "no picture on the way: " << sent;
}

TEST_F(Console, UnknownSequencesPassThroughInTheirPlace)
{
  ClearScreen();
  ConsoleTestTakeOutput();
  WriteText("a\x1b(Ub\x1b[?25lc");
  FlushConsole();
  // The whole string is compared, so each sequence must stand between the same letters, not merely
  // appear somewhere.
  EXPECT_EQ(ConsoleTestTakeOutput(), "a\x1b(Ub\x1b[?25lc");
}

TEST_F(Console, ControlStringsNeverReachTheTerminal)
{
  ClearScreen();
  ConsoleTestTakeOutput();
  WriteText("\x1b]0;title\a");
  FlushConsole();
  std::string out = ConsoleTestTakeOutput();
  EXPECT_EQ(out.find("\x1b]"), std::string::npos);
  // The opening of the control string is held back, but its body lands in the picture as ordinary
  // text.
  EXPECT_EQ(RowText(1, 1, 7), "0;title");
}

TEST_F(Console, OnlyWhatChangedIsSent)
{
  ClearScreen();
  WriteText("\x1b[5;5HSame text here");
  FlushConsole();
  ConsoleTestTakeOutput();
  WriteText("\x1b[5;5HSame text here");
  FlushConsole();
  EXPECT_EQ(ConsoleTestTakeOutput(), "");
  WriteText("\x1b[5;5HSame test here");
  FlushConsole();
  std::string out = ConsoleTestTakeOutput();
  EXPECT_NE(out.find('s'), std::string::npos);
  // One cell differs, x becoming s. Repainting the phrase with an absolute move would take 6 + 14
  // = 20 bytes, over this limit.
  EXPECT_LT(out.size(), 16u);
}

// Between two waits only the last picture counts: what is drawn over, or
// changed and put back, costs nothing.
TEST_F(Console, AFrameSendsOnlyItsLastPicture)
{
  ClearScreen();
  WriteText("\x1b[3;1H" + std::string(80, 'A'));
  WriteText("\x1b[3;1H" + std::string(80, 'B'));
  FlushConsole();
  std::string out = ConsoleTestTakeOutput();
  EXPECT_EQ(out.find('A'), std::string::npos);
  EXPECT_EQ(std::count(out.begin(), out.end(), 'B'), 80);

  // The reset before the second BB matters: the cells must get back their old colour as well as
  // their letters to count as unchanged.
  WriteText("\x1b[3;10H\x1b[1;31mXY\x1b[0m\x1b[3;10HBB");
  // The 80 letters left the cursor wrapped to column 1 of row 4. It has to be there again, or the
  // flush would send a move.
  MoveCursor(1, 4);
  FlushConsole();
  EXPECT_EQ(ConsoleTestTakeOutput(), "");
}

TEST_F(Console, ColoursAndMovesGoOutOnlyBeforeCharacters)
{
  ClearScreen();
  ConsoleTestTakeOutput();
  TextAttribute = 0x1E;
  MoveCursor(40, 10);
  TextAttribute = 7;
  MoveCursor(1, 1);
  FlushConsole();
  EXPECT_EQ(ConsoleTestTakeOutput(), "");
}

// A whole-screen repaint of single cells, as a screen restore does it,
// costs about one byte a cell, plus the colour changes.
TEST_F(Console, PositionedSingleCellWritesCostAboutAByteEach)
{
  for (int band : {80, 20}) {
    ConsoleTestBegin();
    ClearScreen();
    FlushConsole();
    ConsoleTestTakeOutput();
    int changes = 0;
    for (int y = 1; y <= 25; y++)
      for (int x = 1; x <= 80; x++) {
        // Writing the last cell would scroll the picture, so it is left out: 25 * 80 - 1 = 1999
        // cells.
        if (y == 25 && x == 80)
          continue;
        MoveCursor(x, y);
        uint8_t saved = TextAttribute;
        TextAttribute = ((x - 1) / band) % 2 ? 0x1F : 0x70;
        // Counts the places where a band starts: one a row for bands of 80, or 25 in all, and four
        // a row for bands of 20, or 100. Each is allowed ten bytes in the limit below.
        changes += x % band == 1;
        WriteChar(static_cast<char>('A' + (x + y) % 26));
        TextAttribute = saved;
        // Going home after each cell, with the colour put back, must cost nothing, since no
        // character is written there.
        MoveCursor(1, 1);
      }
    FlushConsole();
    std::string out = ConsoleTestTakeOutput();
    EXPECT_LT(out.size(), 1999u + 10u * changes + 20u) << band;
    EXPECT_EQ(ScreenCopyChar(80, 24), 'A' + (80 + 24) % 26);
  }
}

TEST_F(Console, CursorIsShownWhereTheProgramLeftItAtAWait)
{
  ClearScreen();
  WriteText("abc");
  MoveCursor(10, 3);
  Pause(5);
  std::string out = ConsoleTestTakeOutput();
  // The cursor move is the last thing sent, and these are its seven bytes.
  EXPECT_EQ(out.substr(out.size() - 7), "\x1b[3;10H");
}

TEST_F(Console, PlainOutputHasNoMovesOrColours)
{
  ConsoleTestPlainOutput();
  ClearScreen();
  TextAttribute = 0x1F;
  WriteText("Top\r\n\x1b[1;31mNext");
  MoveCursor(5, 4);
  WriteText("Far");
  FlushConsole();
  // Moves become line feeds and blanks: two line feeds lead from row 2 to row 4, and four blanks
  // lead to column 5.
  EXPECT_EQ(ConsoleTestTakeOutput(), "Top\nNext\n\n    Far");
}

TEST_F(Console, PlainOutputFollowsScrolling)
{
  ConsoleTestPlainOutput();
  MoveCursor(1, 25);
  WriteText("one\r\ntwo\r\nthree");
  FlushConsole();
  // Reaching row 25 takes 24 line feeds. The two scrolls after that move "one" up to row 23, yet
  // each line is sent just once.
  EXPECT_EQ(ConsoleTestTakeOutput(),
            "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
            "one\ntwo\nthree");
}

// An external command counts as a wait; afterwards nothing about the
// terminal is taken for granted.
TEST_F(Console, ExternalCommandIsAWaitAndTheTerminalIsRepaintedAfter)
{
  ClearScreen();
  WriteText("\x1b[3;3H\x1b[1;32mdrawn");
  SuspendConsole();
  EXPECT_EQ(ConsoleStats().Waits, 1u);
  EXPECT_EQ(ConsoleStats().WriteCalls, 1u);
  ConsoleTestTakeOutput();
  ResumeConsole();
  // Drawing the same text in the same place would normally send nothing. It must go out here,
  // because the command may have changed what the terminal shows.
  WriteText("\x1b[3;3Hdrawn");
  FlushConsole();
  std::string out = ConsoleTestTakeOutput();
  EXPECT_NE(out.find("drawn"), std::string::npos);
  // The cursor is placed outright: at the text, or home for a clear first.
  EXPECT_LT(std::min(out.find("\x1b[3;3H"), out.find("\x1b[H")), out.find("drawn")) << out;
  // The colour is set from a reset, not stepped from the one before.
  size_t reset = std::min(out.find("\x1b[0m"), out.find("\x1b[0;"));
  // A form that is absent gives npos, the largest value, so min picks the one that was sent, and
  // the check fails if neither was.
  EXPECT_LT(reset, out.find("drawn")) << out;
}

TEST_F(Console, Utf8OutputKeepsScreenCopyInCodePage437)
{
  SetUtf8Output(true);
  ClearScreen();
  ConsoleTestTakeOutput();
  WriteText("\xdb\xb0\xc9\x9b");
  FlushConsole();
  // Conversion happens on the way out: the byte 0xDB leaves as the three bytes of U+2588, while
  // the screen copy still holds one byte a cell.
  EXPECT_EQ(ConsoleTestTakeOutput(), "\u2588\u2591\u2554\u00a2");
  EXPECT_EQ(ScreenCopyChar(1, 1), 0xDB);
  EXPECT_EQ(ScreenCopyChar(4, 1), 0x9B);
}

TEST(Cp437, TableRoundTrips)
{
  // Control codes and 127 are left out. A full round trip also proves that no two of the remaining
  // bytes share a character.
  for (int i = 32; i < 256; i++) {
    if (i == 127)
      continue;
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(i))), i) << i;
  }
  EXPECT_EQ(Cp437ToUnicode(0xFE), 0x25A0);
  EXPECT_EQ(UnicodeToCp437(0x20AC), -1);  // the euro sign has no byte
}

// ---- Keys ----------------------------------------------------------------

TEST_F(Console, KeyTable)
{
  // Sequences for keys the program has no use for, and cursor reports, must vanish whole, leaving
  // no stray letters. A carriage return with its line feed is one Enter, so "\r\r\n" gives two.
  struct {
    const char* bytes;
    std::vector<int> keys;
  } cases[] = {
      {"\x1b[A", {0, kKeyUp}},
      {"\x1bOA", {0, kKeyUp}},
      {"\x1b[B", {0, kKeyDown}},
      {"\x1bOB", {0, kKeyDown}},
      {"\x1b[C", {0, kKeyRight}},
      {"\x1bOC", {0, kKeyRight}},
      {"\x1b[D", {0, kKeyLeft}},
      {"\x1bOD", {0, kKeyLeft}},
      {"\x1b[H", {0, kKeyHome}},
      {"\x1b[1~", {0, kKeyHome}},
      {"\x1b[K", {0, kKeyEnd}},
      {"\x1b[4~", {0, kKeyEnd}},
      {"\x1b[F", {0, kKeyEnd}},
      {"\x1b[5~", {0, kKeyPageUp}},
      {"\x1b[6~", {0, kKeyPageDown}},
      {"\x1b[1;5A", {0, kKeyUp}},
      {"a\rb", {'a', 13, 'b'}},
      {"\r\n", {13}},
      {"\r\nx", {13, 'x'}},
      {"\r\r\n", {13, 13}},
      {"\n", {13}},
      {"\x7f\x08", {8, 8}},
      {"\x19", {kKeyCtrlY}},
      {" ", {kKeySpace}},
      {"\x1b", {27}},
      {"\x1b\x1b[A", {27, 0, kKeyUp}},
      {"\x1bx", {27, 'x'}},
      {"\x1b[2~\x1b[3~x", {'x'}},
      {"\x1b[15~\x1bOP\x1b[24;5~y", {'y'}},
      {"\x1b[12;40Rz", {'z'}},
      {"z\x1b[1;1R", {'z'}},
      {"\xc9\x82", {0xC9, 0x82}},
  };
  for (const auto& c : cases) {
    ConsoleTestBegin();
    EXPECT_EQ(KeysOf(c.bytes), c.keys) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST_F(Console, EnterAsCarriageReturnAndNul)
{
  // The length is passed because a plain literal would end at the NUL. The NUL after a carriage
  // return belongs to Enter and is swallowed.
  EXPECT_EQ(KeysOf(std::string("\r\0x", 3)), (std::vector<int>{13, 'x'}));
  ConsoleTestBegin();
  // A NUL never starts an extended key: only the layer makes 0 + code.
  EXPECT_EQ(KeysOf(std::string("\0H\0P", 4)), (std::vector<int>{'H', 'P'}));
}

TEST_F(Console, Utf8KeysTurnIntoCodePage437)
{
  // This setting governs keys as well as output: the eight bytes before the exclamation mark are
  // read as three characters of 2, 3 and 3 bytes.
  SetUtf8Output(true);
  // e acute, a full block, a euro sign (no CP437 form), then plain text
  EXPECT_EQ(KeysOf("\xc3\xa9\xe2\x96\x88\xe2\x82\xac!"), (std::vector<int>{0x82, 0xDB, '!'}));
}

TEST_F(Console, KeyWaitingSeesScriptedKeys)
{
  EXPECT_FALSE(KeyWaiting());
  ConsoleTestKeys("\x1b[A");
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(GetKey(), 0);
  // An arrow takes two reads, and its second half still counts as a waiting key.
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(GetKey(), kKeyUp);
  EXPECT_FALSE(KeyWaiting());
}

// ---- Pauses and the caller leaving -------------------------------------------

TEST_F(Console, PausesRunOnTheVirtualClock)
{
  Pause(100);
  Pause(0);
  Pause(-5);
  EXPECT_EQ(ConsoleTestClock(), 100u);
  EXPECT_EQ(ConsoleStats().Waits, 1u);
  ConsoleTestPausePercent(25);
  // At 25 percent this pause lasts 25 ms and takes the clock from 100 to 125.
  Pause(100);
  Pause(1);  // scaled to nothing: no wait
  EXPECT_EQ(ConsoleTestClock(), 125u);
  EXPECT_EQ(ConsoleStats().Waits, 2u);
}

TEST_F(Console, KeysRunningOutIsTheCallerLeaving)
{
  HangupCalls = 0;
  SetHangupHandler(CountHangup);
  ConsoleTestKeys("a");
  EXPECT_EQ(GetKey(), 'a');
  try {
    GetKey();
    FAIL() << "GetKey returned with no keys left";
  } catch (const TConsoleQuit& quit) {
    // A caller who leaves is a normal end of the run, hence code 0.
    EXPECT_EQ(quit.Code, 0);
  }
  EXPECT_EQ(HangupCalls, 1);
  EXPECT_TRUE(CallerGone());
}

void DrawInHandler()
{
  // Draws and pauses on purpose: neither may reach the output or the clock, or start the handler
  // again.
  HangupCalls++;
  WriteText("never seen");
  Pause(1000);
}

TEST_F(Console, AfterAHangupNothingIsDrawnAndNoPauseWaited)
{
  HangupCalls = 0;
  SetHangupHandler(DrawInHandler);
  ClearScreen();
  ConsoleTestTakeOutput();
  ConsoleTestHangup();
  // The hangup itself returns normally; the next console call is the one that throws.
  EXPECT_THROW(WriteText("x"), TConsoleQuit);
  EXPECT_EQ(HangupCalls, 1);
  EXPECT_EQ(ConsoleTestClock(), 0u);
  EXPECT_EQ(ConsoleTestTakeOutput(), "");
  // Whatever runs afterwards leaves at once, without the handler again.
  EXPECT_THROW(Pause(100), TConsoleQuit);
  EXPECT_EQ(HangupCalls, 1);
}

TEST_F(Console, RunErrorReportsAndEndsWith217)
{
  ClearScreen();
  WriteText("partly drawn");
  ConsoleTestTakeOutput();
  try {
    RunError("EInOutError", "Disk full");
    FAIL();
  } catch (const TConsoleQuit& quit) {
    EXPECT_EQ(quit.Code, 217);
  }
  std::string out = ConsoleTestTakeOutput();
  size_t at = out.find("An unhandled exception occurred at $");
  ASSERT_NE(at, std::string::npos) << out;
  size_t colon = out.find(":\r\n", at);
  ASSERT_NE(colon, std::string::npos);
  // The message up to and including the dollar sign is 36 characters long. The address differs
  // between runs, so just its form is checked: two hex digits for each byte of a pointer.
  std::string hex = out.substr(at + 36, colon - at - 36);
  EXPECT_EQ(hex.size(), sizeof(void*) * 2);
  EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_NE(out.find("EInOutError: Disk full\r\n"), std::string::npos);
}

TEST(ConsoleSeed, FromEnvironment)
{
  uint32_t seed = 7;
  setenv("BRENNICK_SEED", "12345", 1);
  EXPECT_TRUE(SeedFromEnvironment(seed));
  EXPECT_EQ(seed, 12345u);
  // Refused are an empty value, trailing letters, a negative number and 4294967296, one more than
  // 32 bits can hold.
  for (const char* bad : {"", "12a", "-1", "4294967296"}) {
    setenv("BRENNICK_SEED", bad, 1);
    EXPECT_FALSE(SeedFromEnvironment(seed)) << bad;
  }
  unsetenv("BRENNICK_SEED");
  EXPECT_FALSE(SeedFromEnvironment(seed));
  // The seed still has its last good value, so none of the refused settings wrote to it.
  EXPECT_EQ(seed, 12345u);
}
