/*
 * Tests the yes/no prompt, the allowed name characters and the name window. Keys are queued first,
 * then the prompt runs and reads them, and the checks look at the screen copy and DropInfo. The
 * fixture resets both before each test.
 */
#include "game/start.h"

#include <gtest/gtest.h>

#include <string>

#include "base/strutil.h"
#include "door/f_Door.h"
#include "term/console.h"

namespace {

class Start : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ConsoleTestBegin();
    TextAttribute = 7;
    ClearScreen();
    ResetDropInfo();
  }
  void TearDown() override { ConsoleTestEnd(); }
};

std::string RowText(int x, int y, int n)
{
  std::string s;
  for (int i = 0; i < n; i++)
    s += static_cast<char>(ScreenCopyChar(x + i, y));
  return s;
}

TEST_F(Start, ConfirmPromptAsksOneColumnAfterTheText)
{
  // Yes is preselected, so Enter alone takes it. In the last case "n" does not settle the answer,
  // as the keys after it end on Yes.
  struct {
    const char* Keys;
    bool Result;
    const char* Word;
  } cases[] = {
      {"\r", true, "Yes"},
      {"\x1b[D\r", false, "No "},
      {"n\x1b[C\x1b[C ", true, "Yes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Keys);
    TextAttribute = 7;
    ClearScreen();
    ConsoleTestKeys(c.Keys);
    EXPECT_EQ(ConfirmPrompt("|CR|12Reset scores? "), c.Result);
    EXPECT_EQ(RowText(1, 2, 14), "Reset scores? ");
    // The text fills columns 1 to 14 and leaves the cursor at 15, so the answer starts at 16.
    EXPECT_EQ(RowText(16, 2, 3), c.Word);
    EXPECT_EQ(ScreenCopyAttr(16, 2), 0x0C);  // the colour in force
    EXPECT_EQ(ScreenCopyChar(15, 2), ' ');
  }
}

TEST_F(Start, NameCharactersAreThe88Allowed)
{
  std::string allowed = NameCharacters();
  // Space to '~' is 95 characters, less the 7 refused.
  EXPECT_EQ(allowed.size(), 88u);
  for (char ch : std::string("\"*<>?`|"))
    EXPECT_EQ(allowed.find(ch), std::string::npos) << ch;
  for (char ch : std::string(" aZ09~!'{}^_-.$"))
    EXPECT_NE(allowed.find(ch), std::string::npos) << ch;
  EXPECT_EQ(allowed.find('\x7f'), std::string::npos);
}

TEST_F(Start, AskNameShowsTheWindowAndTakesAName)
{
  // The first Enter meets an empty field and is refused; then the characters not allowed drop out
  // of "|B*o<b>".
  ConsoleTestKeys("\r|B*o<b>\r");
  AskName();
  EXPECT_EQ(DropInfo.Alias, "Bob");
  EXPECT_EQ(RowText(31, 7, 11), "Enter Name:");
  EXPECT_EQ(ScreenCopyAttr(31, 7), 0x1F);
  EXPECT_EQ(ScreenCopyAttr(45, 7), 0x18);  // the rest of the blue title row
  EXPECT_EQ(RowText(31, 9, 4), "Bob ");
  EXPECT_EQ(ScreenCopyAttr(31, 9), 15);
  // 18 cells from column 31 end at 48.
  EXPECT_EQ(ScreenCopyAttr(48, 9), 15);
  EXPECT_EQ(ScreenCopyAttr(49, 9), 0x70);  // the field ends inside the window
  EXPECT_EQ(ScreenCopyChar(30, 6), 220);
  EXPECT_EQ(TextAttribute, 7);
}

TEST_F(Start, AskNameOffersTheFieldAgainAfterEscape)
{
  ConsoleTestKeys("Al\x1b");
  // A separate call, because in one literal "\x1b" would take the A of "Ann" as another hex digit.
  ConsoleTestKeys("Ann\r");
  AskName();
  EXPECT_EQ(DropInfo.Alias, "Ann");
}

// A name of blanks is refused and the field is offered again; arrows type
// nothing into it; blanks inside a name are the caller's own.
TEST_F(Start, AskNameRefusesBlanksAndIgnoresArrows)
{
  struct {
    const char* Keys;
    const char* Name;
  } cases[] = {
      {"   \r \rAnn\r", "Ann"},
      {"abc\x1b[A\x1b[B\x1b[D\x1b[C\r", "abc"},
      {"\x1b[H\x1b[4~ \x1b[5~\x1b[6~\rBo b \r", "Bo b "},
  };
  for (const auto& c : cases) {
    // Gives each case a fresh console and an empty alias. The fixture's own pair still runs around
    // the loop.
    SetUp();
    ConsoleTestKeys(c.Keys);
    AskName();
    EXPECT_EQ(DropInfo.Alias, c.Name) << c.Keys;
    EXPECT_EQ(RowText(31, 9, 6), PadRight(c.Name, ' ', 6));
    TearDown();
  }
}

TEST_F(Start, AskNameTakesAtMost18)
{
  // 22 letters: S to V find the field full.
  ConsoleTestKeys("ABCDEFGHIJKLMNOPQRSTUV\r");
  AskName();
  EXPECT_EQ(DropInfo.Alias, "ABCDEFGHIJKLMNOPQR");
}

}  // namespace
