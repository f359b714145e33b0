// Acceptance run, the sysop's side of a node: the information words on
// the command line, the log's lines for a call, interrupt and quit from
// outside, the time left on the status screen, and the run-time error
// report in the log and on the screen.
#include "tests/acceptance.h"

#include "game/play.h"

#include <signal.h>

#include <regex>

namespace {

using namespace accept;

class Node : public TDoorTest {
 protected:
  fs::path LogFile() const { return Home / "brennick.log"; }

  std::vector<std::string> Events(int node, const std::string& caller)
  {
    return LogEvents(LogFile(), node, caller);
  }

  std::string StartEvent(const std::string& from) const
  {
    return "start: " + from + ", terminal 80x25, " + (Utf8() ? "utf8" : "cp437");
  }

  // A door32.sys for node 3 and caller Carol with minutes left.
  std::string DropFile(int minutes)
  {
    fs::path file = Work / "node3" / "door32.sys";
    fs::create_directories(file.parent_path());
    WriteFile(file, "2\n5\n38400\nSome BBS 1.12\n7\nCarol King\nCarol\n100\n" +
                        std::to_string(minutes) + "\n1\n3\n");
    return "node3/door32.sys";
  }
};

// --help, -h and --version, in any case: text on standard output, exit 0,
// nothing sent to the terminal but the text, its settings as they were,
// and no file made.
TEST_P(Node, InformationWords)
{
  struct TCase {
    const char* Word;
    const char* Want;
  } cases[] = {
      {"--help", "Usage: brennick DROPFILE"},
      {"-h", "Usage: brennick DROPFILE"},
      {"--HELP", "BRENNICK_PAUSE_PERCENT"},
      {"--version", "brennick "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Word);
    ASSERT_TRUE(Start({c.Word}));
    ASSERT_TRUE(WaitForExit(TimeoutMs(5000)));
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_TRUE(TerminalAsAtStart());
    EXPECT_NE(ProgramOutput().find(c.Want), std::string::npos) << ProgramOutput();
    EXPECT_EQ(ProgramOutput().find('\x1b'), std::string::npos) << "no terminal sequences";
    EXPECT_FALSE(fs::exists(ScoreFile()));
    EXPECT_FALSE(fs::exists(LogFile()));
    StopProgram();
  }
  ASSERT_TRUE(Start({"--version"}));
  ASSERT_TRUE(WaitForExit(TimeoutMs(5000)));
  EXPECT_TRUE(std::regex_match(ProgramOutput(), std::regex("brennick \\d+\\.\\d+\\.\\d+\r?\n")))
      << ProgramOutput();
  ASSERT_TRUE(Start({"--help"}));
  ASSERT_TRUE(WaitForExit(TimeoutMs(5000)));
  for (const char* part : {"door32.sys", "DOOR.SYS", "-L", "NOLOGO", "TOP10", "RESET",
                           "BRENNICK_CHARSET", "BRENNICK_SEED", "217"})
    EXPECT_NE(ProgramOutput().find(part), std::string::npos) << part;
}

// One call from a drop file: the start, a game that ends and enters the
// table, a game quit with Escape, the caller leaving; one line each, in
// order, with the node and the caller.
TEST_P(Node, TheLogOfACall)
{
  const int first = FirstWin();
  ASSERT_TRUE(Start({DropFile(45)}));
  ExpectMenu();
  BeginGame(kModeArcade);
  Draw(first);
  LoseToTheEnd();
  ASSERT_FALSE(HasFatalFailure());
  const int32_t cash = Game.Score;
  ExpectEnteredTable("Carol", cash, "Local", "Arcade");
  // The games after the first are dealt from where the generator stands:
  // quit at once.
  for (int mode : {kModeTen, kModeFree}) {
    ExpectMenu();
    ChooseMenu(mode + 1);
    ASSERT_TRUE(WaitForText("H O L D", TimeoutMs(5000))) << Shown();
    ASSERT_TRUE(KeysWhenIdle(kEscape));
    ASSERT_TRUE(KeysWhenIdle("y"));
  }
  ExitFromMenu();
  const std::vector<std::string> want = {
      StartEvent("door32.sys node3/door32.sys"),
      "game end: Arcade, cash " + std::to_string(cash) + ", rank 1",
      "game quit: Ten, cash 0, not ranked",
      "game quit: Free, cash 0, not recorded",
      "exit: the caller left the door",
  };
  EXPECT_EQ(Events(3, "Carol"), want);
}

// Interrupt and quit from outside take the hangup path: the game in
// progress is recorded as quit, exit 0, the terminal as it was, and the
// log says which signal ended the call. A hangup at the name prompt is
// logged before the caller is known.
TEST_P(Node, InterruptAndQuitAreHangups)
{
  const int first = FirstWin();
  for (int sig : {SIGINT, SIGQUIT}) {
    SCOPED_TRACE(sig);
    fs::remove(LogFile());
    ASSERT_TRUE(Start({"-L"}));
    AnswerName("Hal");
    ExpectMenu();
    const std::vector<TScoreRow> before = ReadScores(ScoreFile());
    BeginGame(kModeArcade);
    Draw(first);
    ExpectTable();
    SignalProgram(sig);
    ASSERT_TRUE(WaitForExit(TimeoutMs(3000)));
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(ExitSignal(), 0);
    EXPECT_TRUE(TerminalAsAtStart());
    ExpectRecordedFirst(before, {"Hal", Game.Score, Today(), kModeArcade, "Local"});
    const std::vector<std::string> want = {
        StartEvent("local (-L)"),
        std::string("hangup: ") + (sig == SIGINT ? "SIGINT" : "SIGQUIT"),
        "game quit at hangup: Arcade, cash " + std::to_string(Game.Score) + ", rank 1",
    };
    EXPECT_EQ(Events(0, "Hal"), want);
    StopProgram();
    // Before the table is first written (and before a name): the same path.
    fs::remove(LogFile());
    ASSERT_TRUE(Start({"-L"}));
    ASSERT_TRUE(WaitForText("Enter Name:", TimeoutMs(5000))) << Shown();
    ASSERT_TRUE(WaitIdle());
    SignalProgram(sig);
    ASSERT_TRUE(WaitForExit(TimeoutMs(3000)));
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_TRUE(TerminalAsAtStart());
    EXPECT_EQ(Events(0, "-").back(),
              std::string("hangup: ") + (sig == SIGINT ? "SIGINT" : "SIGQUIT"));
    StopProgram();
  }
}

// The status screen shows the time left in the call: the drop file's,
// none for local play, none when TimeLimit=0.
TEST_P(Node, StatusShowsTheTimeLeft)
{
  ASSERT_TRUE(Start({DropFile(45)}));
  ExpectMenu();
  ExpectStatus("Carol", "Local", 0);
  SendKeys("U");
  ASSERT_TRUE(WaitForText("Time : ", TimeoutMs(5000))) << Shown();
  EXPECT_EQ(ScreenRow(5), PadTo("Time : 45 min"));
  StopProgram();

  ASSERT_TRUE(Start({"-L"}));
  AnswerName("Lee");
  ExpectMenu();
  SendKeys("U");
  ASSERT_TRUE(WaitForText("Time : ", TimeoutMs(5000))) << Shown();
  EXPECT_EQ(ScreenRow(5), PadTo("Time : no limit"));
  StopProgram();

  WriteFile(Home / "brennick.ini", "[Main]\nTimeLimit=0\n");
  ASSERT_TRUE(Start({DropFile(45)}));
  ExpectMenu();
  SendKeys("U");
  ASSERT_TRUE(WaitForText("Time : ", TimeoutMs(5000))) << Shown();
  EXPECT_EQ(ScreenRow(5), PadTo("Time : no limit"));
}

// A damaged table: the report's lines end in CR LF (not CR CR LF) and the
// log holds the error with its text. A log that cannot be written (a
// directory in its place) stops nothing.
TEST_P(Node, RunErrorGoesToTheLogAsWell)
{
  WriteFile(ScoreFile(), std::string(100, 'x'));
  ASSERT_TRUE(Start({"TOP10"}));
  ASSERT_TRUE(WaitForExit(TimeoutMs(5000))) << Shown();
  EXPECT_EQ(ExitCode(), 217);
  const std::string& out = ProgramOutput();
  size_t at = out.find("An unhandled exception occurred at $");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(out.find("\r\r\n", at), std::string::npos) << out.substr(at);
  EXPECT_NE(out.find(":\r\nI/O error: ", at), std::string::npos) << out.substr(at);
  std::vector<std::string> events = Events(0, "-");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].starts_with("run-time error: I/O error: ")) << events[0];
  StopProgram();

  fs::remove(LogFile());
  fs::create_directory(LogFile());
  fs::remove(ScoreFile());
  ASSERT_TRUE(Start({"-L"}));
  AnswerName("Lee");
  ExitFromMenu();
}

INSTANTIATE_TEST_SUITE_P(Charsets, Node, ::testing::Bool(), CharsetName);

}  // namespace
