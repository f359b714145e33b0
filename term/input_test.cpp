/*
 * Drives the one-line editor through a test console: keys are queued, the editor runs until Enter,
 * Escape or the end of the keys, and then its result, the screen cells, the attribute and the
 * cursor are compared. The field starts at column 31 of row 9 in every test. Console state is
 * shared, so a test that runs the editor twice ends and begins the console in between.
 */
#include "term/input.h"

#include <gtest/gtest.h>

#include <string>

#include "term/console.h"

namespace {

// Printable ASCII but " * < > ? ` |, as the name prompt allows.
std::string NameSet()
{
  std::string s;
  // '~' is 126, so ch stops at 127, which even a signed char holds.
  for (char ch = ' '; ch <= '~'; ch++)
    if (std::string("\"*<>?`|").find(ch) == std::string::npos)
      s += ch;
  return s;
}

// What the field shows from its start column on row y.
std::string FieldText(int x, int y, int width)
{
  std::string s;
  for (int i = 0; i < width; i++)
    s += static_cast<char>(ScreenCopyChar(x + i, y));
  return s;
}

class Input : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ConsoleTestBegin();
    TextAttribute = 0x07;
    MoveCursor(31, 9);
  }
  void TearDown() override { ConsoleTestEnd(); }
  std::string Run(const std::string& keys, const std::string& initial = "", char mask = 0,
                  uint8_t width = 18, uint8_t maxLength = 18)
  {
    // The keys must be queued first and hold an Enter on a non-empty text or an Escape, or the
    // editor runs out of input before it returns.
    ConsoleTestKeys(keys);
    return InputLine(initial, NameSet(), mask, width, maxLength, 15);
  }
};

struct TEditCase {
  const char* Name;
  const char* Keys;
  const char* Initial;
  const char* Result;
  // Can differ from Result: Escape returns Sam but leaves Samxyz on the screen.
  const char* Shown;  // the 18 columns of the field afterwards
};

TEST_F(Input, EditsWithTheKeys)
{
  // Ctrl-Y before d is written in octal, since a hex escape would take the d as another digit.
  const TEditCase cases[] = {
      {"typed", "Bob\r", "", "Bob", "Bob               "},
      {"enter on empty is ignored", "\r\rA\r", "", "A", "A                 "},
      {"backspace", "abc\b\bd\r", "", "ad", "ad                "},
      {"delete is backspace", "abc\x7f\r", "", "ab", "ab                "},
      {"backspace on empty", "\b\bx\r", "", "x", "x                 "},
      {"ctrl-y clears", "abc\031d\r", "", "d", "d                 "},
      {"ctrl-y on empty", "\x19x\r", "", "x", "x                 "},
      {"not allowed", "a|*<b?\"`>\r", "", "ab", "ab                "},
      {"19th refused", "abcdefghijklmnopqrs\r", "", "abcdefghijklmnopqr", "abcdefghijklmnopqr"},
      {"initial kept", "\r", "Sam", "Sam", "Sam               "},
      {"initial edited", "\by\r", "Sam", "Say", "Say               "},
      {"extended keys type nothing",
       "ab\x1b[A\x1b[B\x1b[D\x1b[C\x1b[H\x1b[4~\x1b[5~\x1b[6~\x1b[V\x1bOFc\r", "", "abc",
       "abc               "},
      {"escape gives the start text", "xyz\x1b", "Sam", "Sam", "Samxyz            "},
      {"escape on empty", "ab\x1b", "", "", "ab                "},
  };
  for (const TEditCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ConsoleTestEnd();
    SetUp();
    EXPECT_EQ(Run(c.Keys, c.Initial), c.Result);
    EXPECT_EQ(FieldText(31, 9, 18), c.Shown);
    EXPECT_EQ(ScreenCopyAttr(31, 9), 15);
    EXPECT_EQ(ScreenCopyAttr(48, 9), 15);  // the blanks show the field colour
    EXPECT_EQ(TextAttribute, 0x07);
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 10);
  }
}

TEST_F(Input, InitialIsCutToTheLongestText)
{
  EXPECT_EQ(Run("\r", "abcdefgh", 0, 10, 4), "abcd");
  ConsoleTestEnd();
  SetUp();
  // Escape gives back the cut text, not the eight characters passed in.
  EXPECT_EQ(Run("\x1b", "abcdefgh", 0, 10, 4), "abcd");
}

TEST_F(Input, ANarrowFieldShowsTheTail)
{
  ConsoleTestKeys("abcdef");
  // The keys run out inside the editor, which ends the test run there;
  // the screen is looked at after the quit.
  try {
    InputLine("", NameSet(), 0, 5, 18, 15);
  } catch (const TConsoleQuit&) {}
  EXPECT_EQ(FieldText(31, 9, 5), "bcdef");
  EXPECT_EQ(ScreenCopyChar(36, 9), ' ');
  EXPECT_EQ(CursorColumn(), 36);
}

TEST_F(Input, BackspaceInANarrowFieldShowsTheWholeText)
{
  ConsoleTestKeys("abcdef\b");
  try {
    InputLine("", NameSet(), 0, 5, 18, 15);
  } catch (const TConsoleQuit&) {}
  // At six characters the field shows bcdef; the backspace leaves five, which fit again, so the
  // redraw brings back the a.
  EXPECT_EQ(FieldText(31, 9, 6), "abcde ");
  EXPECT_EQ(CursorColumn(), 36);
}

TEST_F(Input, MaskHidesTheText)
{
  EXPECT_EQ(Run("pa\bss\r", "", '*'), "pss");
  EXPECT_EQ(FieldText(31, 9, 4), "*** ");
  ConsoleTestEnd();
  SetUp();
  // Seven characters in five columns: the tail is masked too, and column 36 stays blank.
  EXPECT_EQ(Run("abcdefg\r", "", '#', 5), "abcdefg");
  EXPECT_EQ(FieldText(31, 9, 6), "##### ");
}

TEST_F(Input, ExtendedKeyPrefixIsTakenOnlyWhenAllowed)
{
  ConsoleTestKeys("\x1b[Ax\r");
  // The zero is appended separately because a string built from a literal ends at its first zero.
  // Up then types 0 and its scan code, H.
  std::string allowed = std::string("Hx") + '\0';
  EXPECT_EQ(InputLine("", allowed, 0, 10, 10, 15), std::string("\0Hx", 3));
}

}  // namespace
