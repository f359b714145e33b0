#include "art/ansi.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/strutil.h"
#include "base/testing/tempdir.h"
#include "term/console.h"

namespace {

class AnsiTest : public ::testing::Test {
 public:
  void SetUp() override
  {
    ConsoleTestBegin(80, 25);
    ResetAnsiModule();
    Dir = Temp.Path.string();
  }
  void TearDown() override { ConsoleTestEnd(); }
  void Restart()
  {
    ConsoleTestEnd();
    ConsoleTestBegin(80, 25);
    ResetAnsiModule();
  }
  std::string Write(const std::string& bytes, const std::string& name = "art.ans")
  {
    std::string path = Dir + "/" + name;
    WriteFile(path, bytes);
    return path;
  }
  void Show(const std::string& bytes) { ShowAnsi(Write(bytes)); }

  TTempDir Temp{"brennick-ans"};
  std::string Dir;
};

std::string Row(int y, int x1, int x2)
{
  std::string s;
  for (int x = x1; x <= x2; ++x)
    s += static_cast<char>(ScreenCopyChar(x, y));
  return s;
}

bool ScreenBlank()
{
  for (int y = 1; y <= 25; ++y)
    if (Row(y, 1, 80) != std::string(80, ' '))
      return false;
  return true;
}

void FillScreen()
{
  for (int y = 1; y <= 25; ++y) {
    MoveCursor(1, y);
    WriteText(std::string(79, '.'));
  }
}

// One display from a given cursor and attribute: where the cursor ends,
// the attribute, and the text found at a place of the screen.
struct TArtCase {
  const char* Name;
  std::string Art;
  int StartColumn, StartRow;
  uint8_t StartAttr;
  int EndColumn, EndRow;
  uint8_t EndAttr;
  int TextColumn, TextRow;
  std::string Text;  // expected there ("" checks nothing)
};

void RunCases(AnsiTest* t, const std::vector<TArtCase>& cases)
{
  for (const TArtCase& c : cases) {
    SCOPED_TRACE(c.Name);
    t->Restart();
    MoveCursor(c.StartColumn, c.StartRow);
    TextAttribute = c.StartAttr;
    t->Show(c.Art);
    EXPECT_EQ(CursorColumn(), c.EndColumn);
    EXPECT_EQ(CursorRow(), c.EndRow);
    EXPECT_EQ(TextAttribute, c.EndAttr);
    if (!c.Text.empty()) {
      EXPECT_EQ(Row(c.TextRow, c.TextColumn, c.TextColumn + static_cast<int>(c.Text.size()) - 1),
                c.Text);
    }
  }
}

#define E "\x1b"

TEST_F(AnsiTest, TextLineEndsAndColumns)
{
  RunCases(this, {
                     {"plain text", "Hi", 1, 1, 7, 3, 1, 7, 1, 1, "Hi "},
                     {"ctrl-z ends the art", "AB\032CD", 1, 1, 7, 3, 1, 7, 1, 1, "AB  "},
                     {"cr lf", "A\r\nB", 1, 1, 7, 2, 2, 7, 1, 2, "B"},
                     {"bare lf is cr lf", "A\nB", 5, 3, 7, 2, 4, 7, 1, 4, "B"},
                     {"column 78 shows", "xy", 78, 2, 7, 79, 2, 7, 77, 2, " x  "},
                     {"column 79 drops", "x", 79, 2, 7, 79, 2, 7, 79, 2, "  "},
                     {"cr at column 79 drops", "\r", 79, 2, 7, 79, 2, 7, 0, 0, ""},
                     {"cr at column 80 drops", "\r", 80, 2, 7, 80, 2, 7, 0, 0, ""},
                     {"cr at column 78", "\r", 78, 2, 7, 1, 2, 7, 0, 0, ""},
                     {"lf at column 80", "\n", 80, 2, 7, 1, 3, 7, 0, 0, ""},
                     {"tab at 1", "\t", 1, 4, 7, 8, 4, 7, 0, 0, ""},
                     {"tab at 8", "\t", 8, 4, 7, 16, 4, 7, 0, 0, ""},
                     {"tab at 71", "\t", 71, 4, 7, 72, 4, 7, 0, 0, ""},
                     {"tab at 72", "\t", 72, 4, 7, 1, 4, 7, 0, 0, ""},
                     {"tab at 80", "\t", 80, 4, 7, 1, 4, 7, 0, 0, ""},
                     {"nul shows nothing", std::string("a\0b", 3), 1, 1, 7, 3, 1, 7, 1, 1, "ab"},
                     {"shift bytes show X", "\x0e\x0f", 1, 1, 7, 3, 1, 7, 1, 1, "XX"},
                     {"form feed clears", "ab\014c", 10, 10, 0x17, 2, 1, 0x17, 10, 10, " "},
                 });
}

TEST_F(AnsiTest, CursorCommands)
{
  RunCases(this, {
                     {"5C from 70", E "[5C", 70, 5, 7, 75, 5, 7, 0, 0, ""},
                     {"5C from 75", E "[5C", 75, 5, 7, 80, 5, 7, 0, 0, ""},
                     {"5C from 76 stays", E "[5C", 76, 5, 7, 76, 5, 7, 0, 0, ""},
                     {"C alone is 1", E "[C", 10, 5, 7, 11, 5, 7, 0, 0, ""},
                     {"0C is 1", E "[0C", 10, 5, 7, 11, 5, 7, 0, 0, ""},
                     {"9A on row 3", E "[9A", 4, 3, 7, 4, 1, 7, 0, 0, ""},
                     {"A on row 3", E "[A", 4, 3, 7, 4, 2, 7, 0, 0, ""},
                     {"9D on column 3", E "[9D", 3, 6, 7, 1, 6, 7, 0, 0, ""},
                     {"30B on row 3 stays", E "[30B", 4, 3, 7, 4, 3, 7, 0, 0, ""},
                     {"2B", E "[2B", 4, 3, 7, 4, 5, 7, 0, 0, ""},
                     {"H homes", E "[H", 30, 9, 7, 1, 1, 7, 0, 0, ""},
                     {";H homes", E "[;H", 30, 9, 7, 1, 1, 7, 0, 0, ""},
                     {"10;20f", E "[10;20f", 1, 1, 7, 20, 10, 7, 0, 0, ""},
                     {"row only", E "[7H", 30, 9, 7, 1, 7, 7, 0, 0, ""},
                     {"s then u", E "[5;6H" E "[s" E "[20;30H" E "[u", 1, 1, 7, 6, 5, 7, 0, 0, ""},
                     {"u before any s", E "[u", 12, 12, 7, 12, 12, 7, 0, 0, ""},
                     {"K at 70", E "[K", 70, 4, 0x1F, 80, 4, 0x1F, 0, 0, ""},
                     {"K at 79", E "[K", 79, 4, 7, 80, 4, 7, 0, 0, ""},
                     {"K at 80 stays on the row", E "[K", 80, 25, 7, 80, 25, 7, 0, 0, ""},
                     {"K twice at 70", E "[K" E "[Kz", 70, 25, 7, 80, 25, 7, 0, 0, ""},
                     {"J clears", "ab" E "[J", 5, 5, 7, 1, 1, 7, 5, 5, "  "},
                     {"2J clears", "ab" E "[2J", 5, 5, 7, 1, 1, 7, 5, 5, "  "},
                 });
  // \e[K at column 70 writes ten spaces in the current attribute.
  Restart();
  FillScreen();
  MoveCursor(70, 4);
  TextAttribute = 0x1F;
  Show(E "[K");
  EXPECT_EQ(Row(4, 69, 79), "." + std::string(10, ' '));
  EXPECT_EQ(ScreenCopyAttr(75, 4), 0x1F);
}

TEST_F(AnsiTest, AttributeCommands)
{
  RunCases(this, {
                     {"m alone", E "[m", 1, 1, 0x4E, 1, 1, 0x07, 0, 0, ""},
                     {"0m", E "[0m", 1, 1, 0x4E, 1, 1, 0x07, 0, 0, ""},
                     {"1;31m", E "[1;31m", 1, 1, 0x07, 1, 1, 0x0C, 0, 0, ""},
                     {"7m", E "[7m", 1, 1, 0x1E, 1, 1, 0x61, 0, 0, ""},
                     {"7m keeps blink", E "[7m", 1, 1, 0x9E, 1, 1, 0xE1, 0, 0, ""},
                     {"44m clears blink", E "[44m", 1, 1, 0x8E, 1, 1, 0x1E, 0, 0, ""},
                     {"5m", E "[5m", 1, 1, 0x07, 1, 1, 0x87, 0, 0, ""},
                     {"36m keeps bright", E "[36m", 1, 1, 0x4C, 1, 1, 0x4B, 0, 0, ""},
                     {"unknown 38 ignored", E "[38;2m", 1, 1, 0x17, 1, 1, 0x17, 0, 0, ""},
                     {"parameters in order", E "[44;1;33;0;32m", 1, 1, 0x07, 1, 1, 0x02, 0, 0, ""},
                     {"question mark counts as 0", E "[?31m", 1, 1, 0x1F, 1, 1, 0x04, 0, 0, ""},
                     {"text in the colour", E "[1;33;44mZ", 1, 1, 0x07, 2, 1, 0x1E, 1, 1, "Z"},
                 });
  Restart();
  Show(E "[1;35;42mQ");
  EXPECT_EQ(ScreenCopyAttr(1, 1), 0x2D);
}

TEST_F(AnsiTest, DroppedSequences)
{
  RunCases(this, {
                     {"escape and other byte", E "Xab", 1, 1, 7, 3, 1, 7, 1, 1, "ab "},
                     {"private mode dropped whole", E "[?25lab", 1, 1, 7, 3, 1, 7, 1, 1, "ab "},
                     {"h does nothing", E "[4hab", 1, 1, 7, 3, 1, 7, 1, 1, "ab "},
                     {"unknown final", E "[12Zab", 1, 1, 7, 3, 1, 7, 1, 1, "ab "},
                 });
}

TEST_F(AnsiTest, PipeCodes)
{
  RunCases(this,
           {
               {"15 17 bright white on blue", "|15|17T", 1, 1, 7, 2, 1, 0x1F, 1, 1, "T"},
               {"07 keeps the background", "|07", 1, 1, 0x1E, 1, 1, 0x17, 0, 0, ""},
               {"00 clears bright and blink", "|00", 1, 1, 0xCE, 1, 1, 0x40, 0, 0, ""},
               {"12 keeps the background", "|12", 1, 1, 0x31, 1, 1, 0x3C, 0, 0, ""},
               {"20 sets red background", "|20", 1, 1, 0x8E, 1, 1, 0x4E, 0, 0, ""},
               {"99 shows as text", "|99", 1, 1, 7, 4, 1, 7, 1, 1, "|99"},
               {"24 shows as text", "|24", 1, 1, 7, 4, 1, 7, 1, 1, "|24"},
               {"position marker", "|&5ab", 1, 1, 7, 3, 1, 7, 1, 1, "ab "},
               {"4x shows", "|4x", 1, 1, 7, 4, 1, 7, 1, 1, "|4x"},
               {"pipe pipe code", "||05", 1, 1, 7, 2, 1, 5, 1, 1, "| "},
               {"pipe last", "ab|", 1, 1, 7, 4, 1, 7, 1, 1, "ab|"},
               {"pipe and one byte last", "ab|1", 1, 1, 7, 5, 1, 7, 1, 1, "ab|1"},
               {"pipe before ctrl-z", "|1\0325", 1, 1, 7, 3, 1, 7, 1, 1, "|1 "},
               // The code's escape text meets the open sequence: ESC ends it, and
               // the rest of the text shows; its background part keeps blue.
               {"pipe inside a sequence", E "[1|05A", 1, 1, 0x1F, 8, 1, 0x1F, 1, 1, "[0;35mA"},
           });
}

TEST_F(AnsiTest, EveryPipeCodeHasItsNetEffect)
{
  EXPECT_EQ(PipeColourSequence(4), E "[0;31m");
  EXPECT_EQ(PipeColourSequence(9), E "[1;34m");
  EXPECT_EQ(PipeColourSequence(22), E "[43m");
  EXPECT_EQ(PipeColourSequence(24), "");
  for (int n = 0; n <= 23; ++n) {
    for (uint8_t start : {0x07, 0x1E, 0xCA, 0x70, 0xFF}) {
      SCOPED_TRACE(testing::Message() << "code " << n << " from " << int{start});
      Restart();
      TextAttribute = start;
      char code[4];
      std::snprintf(code, sizeof code, "|%02d", n);
      Show(code);
      uint8_t expect;
      if (n < 8)
        expect = static_cast<uint8_t>((start & 0x70) | n);
      else if (n < 16)
        expect = static_cast<uint8_t>((start & 0xF0) | n);
      else
        expect = static_cast<uint8_t>((start & 0x0F) | ((n - 16) << 4));
      EXPECT_EQ(TextAttribute, expect);
      EXPECT_EQ(CursorColumn(), 1);
    }
  }
}

TEST_F(AnsiTest, PipeCodeKeepsThePreviousByte)
{
  // A CR before a pipe code still counts for the LF after it.
  Show("ab\r|15\n");
  EXPECT_EQ(ConsoleTestTakeLiteral().find("\r\r"), std::string::npos);
  EXPECT_EQ(CursorRow(), 2);
}

TEST_F(AnsiTest, LineFeedSendsCarriageReturnOnce)
{
  Show("a\r\nb\nc");
  std::string lit = ConsoleTestTakeLiteral();
  EXPECT_NE(lit.find("a\r\nb\r\nc"), std::string::npos);
}

std::string Visible(const std::string& s)
{
  std::string v;
  for (char c : s)
    v += c == '\x1b' ? std::string("\\e") : std::string(1, c);
  return v;
}

// Art that asks the terminal something, or writes it a report, shows only
// its picture: the caller's terminal gets the same bytes as for the art
// without the sequence, so nothing answers and nothing is drawn again.
TEST_F(AnsiTest, DeviceQueriesAndReportsAreDropped)
{
  const char* const queries[] = {
      E "[6n", E "[5n",  E "[n",    E "[?6n", E "[c",           E "[0c",
      E "[>c", E "[=c",  E "[x",    E "[1x",  E "[5;1n",        E "[7;12R",
      E "Z",   E "[>0q", E "[?1$p", E "[18t", E "P$q m" E "\\",
  };
  auto wire = [&](const std::string& art) {
    Restart();
    MoveCursor(12, 7);
    ConsoleTestTakeOutput();
    ConsoleTestTakeLiteral();
    Show(art);
    FlushConsole();
    std::string literal = ConsoleTestTakeLiteral();
    EXPECT_EQ(literal.find(''), std::string::npos) << Visible(art);
    return ConsoleTestTakeOutput();
  };
  for (const char* query : queries) {
    std::string art = std::string("ab") + query + "cd";
    SCOPED_TRACE(Visible(art));
    std::string sent = wire(art);
    std::string screen = Row(7, 12, 30);
    // The same art with the sequence's own text in its place shows that
    // text: what a query leaves is only the bytes art shows as text.
    std::string shown = screen.substr(0, screen.find_last_not_of(' ') + 1);
    EXPECT_EQ(shown.substr(0, 2), "ab");
    EXPECT_EQ(sent, wire(shown)) << "a query changed the wire";
    EXPECT_EQ(sent.find("R"), std::string::npos);
    EXPECT_EQ(sent.find("[6n"), std::string::npos);
  }
}

TEST_F(AnsiTest, HugeParametersSaturate)
{
  RunCases(this, {
                     {"C beyond 32 bits stays", E "[99999999999C", 10, 5, 7, 10, 5, 7, 0, 0, ""},
                     {"D beyond 32 bits", E "[99999999999D", 10, 5, 7, 1, 5, 7, 0, 0, ""},
                     {"A beyond 32 bits", E "[4294967297A", 10, 5, 7, 10, 1, 7, 0, 0, ""},
                     {"B near 256 stays", E "[254B", 10, 3, 7, 10, 3, 7, 0, 0, ""},
                     {"B of 256 stays", E "[256B", 10, 3, 7, 10, 3, 7, 0, 0, ""},
                     {"C of 255 stays", E "[255C", 10, 3, 7, 10, 3, 7, 0, 0, ""},
                     {"H beyond the screen stays", E "[258;1H", 10, 3, 7, 10, 3, 7, 0, 0, ""},
                     {"m of 2^32+30 ignored", E "[4294967326m", 1, 1, 0x1F, 1, 1, 0x1F, 0, 0, ""},
                     {"m of 286 is 30", E "[286m", 1, 1, 0x1F, 1, 1, 0x18, 0, 0, ""},
                     {"m of 257 is 1", E "[257m", 1, 1, 0x17, 1, 1, 0x1F, 0, 0, ""},
                     {"m of 512 is 0", E "[512m", 1, 1, 0x1E, 1, 1, 0x07, 0, 0, ""},
                     {"m of 300 is 44", E "[300m", 1, 1, 0x8E, 1, 1, 0x1E, 0, 0, ""},
                 });
}

TEST_F(AnsiTest, StateCarriesOverBetweenDisplays)
{
  ShowAnsi(Write(E "[1;3", "one.ans"));
  ShowAnsi(Write("1mA", "two.ans"));
  EXPECT_EQ(ScreenCopyChar(1, 1), 'A');
  EXPECT_EQ(ScreenCopyAttr(1, 1), 0x0C);

  // The saved position outlives a display too.
  ShowAnsi(Write(E "[3;4H" E "[s", "one.ans"));
  ShowAnsi(Write(E "[u", "two.ans"));
  EXPECT_EQ(CursorColumn(), 4);
  EXPECT_EQ(CursorRow(), 3);
}

TEST_F(AnsiTest, MissingAndUnreadableFilesShowNothing)
{
  std::filesystem::create_directory(Dir + "/dir.ans");
  std::string fifo = Dir + "/fifo.ans";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  alarm(20);  // a hang on a FIFO or /dev/zero fails the test
  for (const std::string& path :
       {Dir + "/absent.ans", Dir + "/dir.ans", fifo, std::string("/dev/zero"), Write("")}) {
    SCOPED_TRACE(path);
    Restart();
    ShowAnsi(path);
    EXPECT_TRUE(ScreenBlank());
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(ConsoleTestTakeLiteral(), "");
  }
  alarm(0);
}

TEST_F(AnsiTest, ControlBytesShowAsCharacters)
{
  // Bytes the console does not model as controls are picture characters.
  std::string standIn = SafeText("\x05");
  ASSERT_EQ(standIn.size(), 1u);
  Show("\x05\x0b\177a");
  EXPECT_EQ(ScreenCopyChar(1, 1), static_cast<uint8_t>(standIn[0]));
  EXPECT_EQ(ScreenCopyChar(4, 1), 'a');
  EXPECT_EQ(CursorRow(), 1);
  std::string lit = ConsoleTestTakeLiteral();
  EXPECT_EQ(lit.find('\x05'), std::string::npos);
  EXPECT_EQ(lit.find('\x0b'), std::string::npos);
}

TEST_F(AnsiTest, ReadBlockBoundaries)
{
  // The two bytes after a "|" may straddle a 4096-byte block.
  std::string pad(4094, '\0');
  Show(pad + "|ab");
  EXPECT_EQ(Row(1, 1, 4), "|ab ");
  Restart();
  Show(pad + "|15X");
  EXPECT_EQ(ScreenCopyChar(1, 1), 'X');
  EXPECT_EQ(ScreenCopyAttr(1, 1), 0x0F);
  Restart();
  Show(std::string(4095, '\0') + "|&1Y");
  EXPECT_EQ(Row(1, 1, 2), "Y ");
}

// Paced displays: the pauses asked for show the pause per byte.
struct TPaceCase {
  const char* Name;
  std::string Art;
  int Delay;
  std::string Keys;
  uint64_t Clock;
  std::string Shown;
};

TEST_F(AnsiTest, PacingAndKeys)
{
  std::vector<TPaceCase> cases = {
      {"one per byte and the end", "ABC", 1, "", 4, "ABC"},
      {"no pause after a pipe", "|15AB", 1, "", 4, "AB"},
      {"escape bytes count", E "[mA", 2, "", 10, "A"},
      {"three plus", "ABCDE", 1, "+++", 2 + 3 + 4 + 4 + 4 + 4, "ABCDE"},
      {"minus stops at 0", "AB", 1, "---", 0, "AB"},
      {"star then slash", "AB", 1, "*/", 30 + 1 + 1, "AB"},
      {"other keys dropped", "AB", 3, "xq", 9, "AB"},
      {"escape stops at once", "ABC", 1, "x" E, 1, "A"},
      {"full speed", "ABC", 0, "", 0, "ABC"},
      {"negative delay pauses 0", "AB", -5, "", 0, "AB"},
  };
  for (const TPaceCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Restart();
    ConsoleTestKeys(c.Keys);
    ShowAnsiPaced(Write(c.Art), c.Delay);
    EXPECT_EQ(ConsoleTestPausesEnd(), c.Clock);
    EXPECT_EQ(Row(1, 1, static_cast<int>(c.Shown.size()) + 1), c.Shown + " ");
  }
}

TEST_F(AnsiTest, FullSpeedIsOneWrite)
{
  std::string art;
  for (int y = 0; y < 20; ++y)
    art += E "[1;3" + std::to_string(y % 8) + "m" + std::string(60, 'a' + y) + "\r\n";
  ConsoleTestTakeOutput();
  TConsoleStats before = ConsoleStats();
  Show(art);
  FlushConsole();
  TConsoleStats after = ConsoleStats();
  EXPECT_EQ(after.WriteCalls - before.WriteCalls, 1u);
  EXPECT_LE(after.BytesOut - before.BytesOut, art.size() + art.size() / 10);
}

}  // namespace
