// The program from start to end under a pseudo-terminal.
#include <gtest/gtest.h>

#include "tests/harness.h"

// brennick NOLOGO runs through start-up (asking for a name when it has
// none) and the main menu's Exit to its end, with exit code 0 and the
// terminal as it was.
TEST(Start, NoLogoRunsToAnEndAndPutsTheTerminalBack)
{
  ASSERT_TRUE(StartBrennick({"NOLOGO"}));
  bool named = false;
  bool left = false;
  bool ended = false;
  for (int i = 0; i < 100 && !ended; i++) {
    ended = WaitForExit(TimeoutMs(100));
    if (!named && ScreenText().find("Enter Name:") != std::string::npos) {
      SendKeys("Tester\r");
      named = true;
    }
    if (named && !left && ScreenText().find(" Exit") != std::string::npos) {
      SendKeys("\x1b[4~\r");  // End, Enter: the menu's last entry
      left = true;
    }
  }
  ASSERT_TRUE(ended) << ScreenText();
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_TRUE(TerminalAsAtStart());
  EXPECT_EQ(ProgramErrors(), "");
  StopProgram();
}
