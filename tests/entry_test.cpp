// The program entry under a pseudo-terminal: the command-line words, the
// drop files, the name prompt and hangups during start-up.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/harness.h"
#include "tests/installed.h"

namespace {

namespace fs = std::filesystem;

class Entry : public InstalledProgram {
 protected:
  void CopyDropFile(const std::string& fixture, const std::string& as)
  {
    const char* data = getenv("BRENNICK_TEST_DATA");
    ASSERT_NE(data, nullptr);
    fs::create_directories((Work / as).parent_path());
    fs::copy_file(fs::path(data) / "test/drop" / fixture, Work / as);
  }
  // Runs to the end of start-up: the program ends or falls quiet.
  void SettleStartUp()
  {
    WaitForQuiet(TimeoutMs(700), TimeoutMs(5000));
  }
  // Start-up ends in the main menu; its last entry leaves the door.
  void LeaveThroughTheMenu()
  {
    ASSERT_TRUE(WaitForText(" Exit", TimeoutMs(5000))) << ScreenText();
    SendKeys("\x1b[4~\r");  // End, Enter
    ASSERT_TRUE(WaitForExit(TimeoutMs(3000))) << ScreenText();
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_TRUE(TerminalAsAtStart());
  }
  bool Sent(const std::string& text) { return ProgramOutput().find(text) != std::string::npos; }
};

// The terminal set-up is sent once the caller's name is known.
const char kStartTerminal[] = "\x1b(U";

TEST_F(Entry, LocalPlayAsksForTheName)
{
  ASSERT_TRUE(Start({"-L"}));
  ASSERT_TRUE(WaitForText("Enter Name:", TimeoutMs(3000))) << ScreenText();
  EXPECT_EQ(ScreenRow(7).substr(30, 11), "Enter Name:");
  for (int x = 31; x <= 41; x++)
    EXPECT_EQ(CellAttr(x, 7), 0x1F) << x;
  EXPECT_EQ(CellAttr(30, 7), 0x1F);  // the title row's left edge
  EXPECT_EQ(CellAttr(40, 9), 0x0F);  // the field, white on black
  EXPECT_EQ(CellAttr(40, 10), 0x70);  // the window body
  EXPECT_EQ(CursorX(), 31);
  EXPECT_EQ(CursorY(), 9);
  EXPECT_FALSE(Sent(kStartTerminal));

  SendKeys("|Bo*b");
  ASSERT_TRUE(WaitForText("Bob", TimeoutMs(2000)));
  EXPECT_EQ(ScreenRow(9).substr(30, 4), "Bob ");
  EXPECT_EQ(CellAttr(31, 9), 0x0F);
  SendKeys("\r");
  SettleStartUp();
  EXPECT_TRUE(Sent(kStartTerminal));
  EXPECT_EQ(ScreenText().find("Enter Name:"), std::string::npos);
  LeaveThroughTheMenu();
  EXPECT_EQ(ProgramErrors(), "");
}

TEST_F(Entry, EscapeAtTheNamePromptOffersTheFieldAgain)
{
  ASSERT_TRUE(Start({"-L"}));
  ASSERT_TRUE(WaitForText("Enter Name:", TimeoutMs(3000)));
  SendKeys("Al");
  ASSERT_TRUE(WaitForText("Al", TimeoutMs(2000)));
  SendKeys("\x1b");
  PumpOutput(TimeoutMs(300));
  EXPECT_TRUE(ProgramRunning());
  EXPECT_FALSE(Sent(kStartTerminal));
  EXPECT_EQ(ScreenRow(7).substr(30, 11), "Enter Name:");
  SendKeys("\r");  // still empty: ignored
  PumpOutput(TimeoutMs(200));
  EXPECT_FALSE(Sent(kStartTerminal));
  SendKeys("Ann\r");
  SettleStartUp();
  EXPECT_TRUE(Sent(kStartTerminal));
}

struct TDropCase {
  const char* Fixture;
  const char* As;  // where the BBS put it, from the working directory
  bool Asks;
};

TEST_F(Entry, DropFilesWithAnAliasStartWithoutThePrompt)
{
  const TDropCase cases[] = {
      {"stdio/DOOR32.SYS", "node1/DOOR32.SYS", false},
      {"telnet/door32.sys", "door32.sys", false},
      {"local/DOOR.SYS", "node2/DOOR.SYS", false},
      {"door32.sys.d/DOOR.SYS", "door32.sys.d/DOOR.SYS", false},
      {"noalias/door32.sys", "node3/door32.sys", true},
  };
  for (const TDropCase& c : cases) {
    SCOPED_TRACE(c.As);
    CopyDropFile(c.Fixture, c.As);
    ASSERT_TRUE(Start({c.As}));
    if (c.Asks) {
      EXPECT_TRUE(WaitForText("Enter Name:", TimeoutMs(3000)));
      SendKeys("Typed\r");
    }
    SettleStartUp();
    EXPECT_EQ(Sent("Enter Name:"), c.Asks);
    EXPECT_TRUE(Sent(kStartTerminal));
    LeaveThroughTheMenu();
    StopProgram();
  }
}

TEST_F(Entry, ResetYesDeletesTheScoreFileAfterAKey)
{
  ASSERT_TRUE(Start({"RESET"}));
  ASSERT_TRUE(WaitForText("Reset scores?", TimeoutMs(3000))) << ScreenText();
  EXPECT_TRUE(fs::exists(Home / "brennick.dat"));  // made at start-up
  EXPECT_FALSE(fs::exists(Work / "brennick.dat"));
  // The choice stands one column after the text, in the colour in force.
  EXPECT_EQ(ScreenRow(2).substr(0, 18), "Reset scores?  Yes");
  EXPECT_EQ(CellAttr(1, 2), 0x0C);
  EXPECT_EQ(CellAttr(16, 2), 0x0C);

  SendKeys("\r");
  ASSERT_TRUE(WaitForText("Scores have been reset", TimeoutMs(2000)));
  EXPECT_FALSE(fs::exists(Home / "brennick.dat"));
  EXPECT_EQ(ScreenText().find("|PA"), std::string::npos);
  EXPECT_FALSE(Sent("|PA"));
  PumpOutput(TimeoutMs(300));
  EXPECT_TRUE(ProgramRunning()) << "waits for a key";

  SendKeys(" ");
  ASSERT_TRUE(WaitForExit(TimeoutMs(2000)));
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_TRUE(TerminalAsAtStart());
  EXPECT_FALSE(fs::exists(Home / "brennick.dat"));
  EXPECT_FALSE(Sent(kStartTerminal));  // a maintenance run starts no play
}

TEST_F(Entry, ResetNoKeepsTheScoreFile)
{
  ASSERT_TRUE(Start({"reset", "NOLOGO"}));
  ASSERT_TRUE(WaitForText("Reset scores?", TimeoutMs(3000)));
  auto written = fs::last_write_time(Home / "brennick.dat");
  SendKeys("\x1b[D");
  ASSERT_TRUE(WaitForText("Reset scores?  No", TimeoutMs(2000)));
  SendKeys("\r");
  ASSERT_TRUE(WaitForExit(TimeoutMs(2000)));
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_TRUE(TerminalAsAtStart());
  ASSERT_TRUE(fs::exists(Home / "brennick.dat"));
  EXPECT_EQ(fs::last_write_time(Home / "brennick.dat"), written);
  EXPECT_FALSE(Sent("Scores have been reset"));
}

TEST_F(Entry, HangupAtTheNamePromptEndsWithinASecond)
{
  ASSERT_TRUE(Start({"-L"}));
  ASSERT_TRUE(WaitForText("Enter Name:", TimeoutMs(3000)));
  SendKeys("Bo");
  PumpOutput(100);
  auto start = std::chrono::steady_clock::now();
  Hangup();
  ASSERT_TRUE(WaitForExit(TimeoutMs(1000)));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_LT(ms.count(), TimeoutMs(1000));
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(ProgramErrors(), "");
  // A closed terminal has no settings left to look at; the signals a BBS
  // sends when the caller drops leave it open, and it must come back as
  // it was.
  for (int sig : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(sig);
    ASSERT_TRUE(Start({"-L"}));
    ASSERT_TRUE(WaitForText("Enter Name:", TimeoutMs(3000)));
    EXPECT_TRUE(TerminalRaw());
    start = std::chrono::steady_clock::now();
    SignalProgram(sig);
    ASSERT_TRUE(WaitForExit(TimeoutMs(1000)));
    ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(ms.count(), TimeoutMs(1000));
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_TRUE(TerminalAsAtStart());
    EXPECT_EQ(ProgramErrors(), "");
  }
}

TEST_F(Entry, OpeningArtUnlessNoLogo)
{
  fs::create_directories(Home / "files");
  std::ofstream(Home / "files" / "parental.ans") << "\x1b[2J\x1b[1;33mPARENTAL NOTICE\x1a";
  std::ofstream(Home / "files" / "logo.ans") << "\x1b[2J\x1b[1;36mTHE LOGO\x1a";
  struct {
    const char* Word;
    bool Shown;
  } cases[] = {{"-L", true}, {"nologo", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Word);
    // Pauses short but real, so that each picture reaches the terminal.
    ASSERT_TRUE(Start({c.Word}, 5));
    ASSERT_TRUE(WaitForText("Enter Name:", TimeoutMs(3000)));
    SendKeys("Viewer\r");
    SettleStartUp();
    EXPECT_EQ(Sent("PARENTAL NOTICE"), c.Shown);
    EXPECT_EQ(Sent("THE LOGO"), c.Shown);
    if (c.Shown) {
      EXPECT_LT(ProgramOutput().find("PARENTAL NOTICE"), ProgramOutput().find("THE LOGO"));
    }
    StopProgram();
  }
}

// "top10" in any case shows the placeholder table of a new installation,
// made beside the program, and ends after a key; a second word is ignored.
TEST_F(Entry, Top10ShowsTheTableOfANewInstallation)
{
  ASSERT_TRUE(Start({"top10", "RESET"}));
  ASSERT_TRUE(WaitForText("Empty", TimeoutMs(3000))) << ScreenText();
  PumpOutput(TimeoutMs(200));
  EXPECT_TRUE(ProgramRunning());
  SendKeys(" ");
  ASSERT_TRUE(WaitForExit(TimeoutMs(3000)));
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_TRUE(TerminalAsAtStart());
  EXPECT_TRUE(fs::exists(Home / "brennick.dat"));
  EXPECT_FALSE(fs::exists(Work / "brennick.dat"));
  EXPECT_FALSE(Sent("Enter Name:"));
  EXPECT_FALSE(Sent("Reset scores?"));
  EXPECT_FALSE(Sent(kStartTerminal));
}

}  // namespace
