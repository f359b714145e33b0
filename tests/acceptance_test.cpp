// Acceptance run, part one: what a sysop types and what a caller sees
// first. The maintenance words, the starts a BBS makes, the name prompt,
// the opening art, the menu's pages and the status screen, through the
// real program under a pseudo-terminal, once for a CP437 terminal and once
// for a UTF-8 one.
#include "tests/acceptance.h"

namespace {

using namespace accept;

class Words : public TDoorTest {};

// "TOP10" in any case on a new installation, a second word ignored: the
// placeholder table, drawn from the file the start made beside the
// program, and the end after any key. A maintenance run starts no play.
TEST_P(Words, Top10ShowsTheTableAndEnds)
{
  const std::vector<std::vector<std::string>> commands = {
      {"TOP10"}, {"top10", "NOLOGO"}, {"top10", "RESET"}};
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    fs::remove(ScoreFile());
    ASSERT_TRUE(Start(args));
    ASSERT_TRUE(WaitForText("Top Scorers", TimeoutMs(5000))) << Shown();
    ASSERT_TRUE(WaitIdle()) << "waits for a key";
    std::vector<TScoreRow> rows = ReadScores(ScoreFile());
    ExpectPlaceholderTable(rows);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(ScreenRow(3).substr(30, 13), " Top Scorers ");
    EXPECT_EQ(ScreenRow(6).substr(7, 10), "##  User  ");
    for (int r = 1; r <= 10; r++) {
      std::string line = ScreenRow(r + 7);
      std::string rank = (r < 10 ? " " : "") + std::to_string(r);
      EXPECT_EQ(line.substr(7, 2), rank);
      EXPECT_EQ(line.substr(11, 12), "Empty       ");
      EXPECT_EQ(line.substr(27, 5), "Local");
      // The date, then the mode clear of it, in its column.
      std::string dateMode = line.substr(47, 16);
      EXPECT_EQ(dateMode.substr(0, Today().size() + 1), Today() + " ") << dateMode;
      EXPECT_NE(dateMode.find(" Arcade"), std::string::npos) << dateMode;
      EXPECT_EQ(line.substr(56, 6), "Arcade") << "rank " << r;
      std::string cash = std::to_string(rows[r - 1].Cash);
      EXPECT_EQ(line.substr(63, 9), std::string(9 - cash.size(), ' ') + cash) << "rank " << r;
    }
    EXPECT_NE(ScreenRow(23).find("Press [ENTER] to continue"), std::string::npos);
    EXPECT_FALSE(Sent("Enter Name:"));
    EXPECT_FALSE(Sent("Reset scores?"));
    SendKeys("q");
    ASSERT_TRUE(WaitForExit(TimeoutMs(5000)));
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_TRUE(TerminalAsAtStart());
    EXPECT_EQ(ProgramErrors(), "");
    EXPECT_FALSE(fs::exists(Work / "brennick.dat")) << "the table belongs beside the program";
    EXPECT_FALSE(Sent(kStartTerminal));
    ExpectCharset(Utf8());
    StopProgram();
  }
}

// A damaged table (a torn file of 100 bytes) stops the door with the
// run-time error report and exit code 217; the file is left as it was.
TEST_P(Words, DamagedTableEndsWithTheErrorReport)
{
  WriteFile(ScoreFile(), std::string(100, 'x'));
  ASSERT_TRUE(Start({"TOP10"}));
  ASSERT_TRUE(WaitForExit(TimeoutMs(5000))) << Shown();
  EXPECT_EQ(ExitCode(), 217);
  EXPECT_TRUE(Sent("An unhandled exception occurred at $"));
  EXPECT_TRUE(TerminalAsAtStart());
  EXPECT_EQ(ReadFile(ScoreFile()), std::string(100, 'x')) << "left as it was";
}

// "RESET" in any case: the question, its choice one column after the text
// in the colour in force. Yes deletes the table at once and the run ends
// after a key; the next start makes a new one. No leaves it untouched.
TEST_P(Words, ResetYesAndNo)
{
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    bool Yes;
  };
  const TCase cases[] = {{"Yes", {"RESET"}, true}, {"No", {"reset", "NOLOGO"}, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Start(c.Args));
    ASSERT_TRUE(WaitForText("Reset scores?", TimeoutMs(5000))) << Shown();
    ASSERT_TRUE(WaitIdle());
    const std::string table = ReadFile(ScoreFile());
    ASSERT_EQ(table.size(), 960u) << "made at start-up";
    const auto written = fs::last_write_time(ScoreFile());
    EXPECT_FALSE(fs::exists(Work / "brennick.dat"));
    EXPECT_EQ(ScreenRow(2).substr(0, 18), "Reset scores?  Yes");
    EXPECT_EQ(CellAttr(1, 2), 0x0C);
    EXPECT_EQ(CellAttr(16, 2), 0x0C);
    if (c.Yes) {
      SendKeys(kEnter);
      ASSERT_TRUE(WaitForText("Scores have been reset", TimeoutMs(5000))) << Shown();
      EXPECT_FALSE(fs::exists(ScoreFile())) << "deleted before the key";
      EXPECT_EQ(ScreenText().find("|PA"), std::string::npos);
      EXPECT_FALSE(Sent("|PA"));
      ASSERT_TRUE(KeysWhenIdle(" ")) << "waits for a key";
    } else {
      SendKeys(kLeft);
      ASSERT_TRUE(WaitForText("Reset scores?  No", TimeoutMs(5000))) << Shown();
      SendKeys(kEnter);
    }
    ASSERT_TRUE(WaitForExit(TimeoutMs(5000))) << Shown();
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_TRUE(TerminalAsAtStart());
    EXPECT_EQ(fs::exists(ScoreFile()), !c.Yes);
    if (!c.Yes) {
      EXPECT_EQ(ReadFile(ScoreFile()), table);
      EXPECT_EQ(fs::last_write_time(ScoreFile()), written);
      EXPECT_FALSE(Sent("Scores have been reset"));
    }
    EXPECT_FALSE(Sent(kStartTerminal)) << "a maintenance run starts no play";
    StopProgram();
  }
  // The next start makes a fresh table before anything else.
  ASSERT_TRUE(Start({"TOP10"}));
  ASSERT_TRUE(WaitForText("Top Scorers", TimeoutMs(5000)));
  ExpectPlaceholderTable(ReadScores(ScoreFile()));
  SendKeys(" ");
  ASSERT_TRUE(WaitForExit(TimeoutMs(5000)));
  EXPECT_EQ(ExitCode(), 0);
}

// "-L": local play asks for the name in a window of its own; Escape clears
// the field and offers it again, an empty Enter is ignored, characters
// that are no name's are dropped. The terminal set-up goes out once the
// name is known, and the typed name is the player's.
TEST_P(Words, LocalPlayTakesATypedName)
{
  ASSERT_TRUE(Start({"-L"}));
  ASSERT_TRUE(WaitForText("Enter Name:", TimeoutMs(5000))) << Shown();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(ScreenRow(7).substr(30, 11), "Enter Name:");
  for (int x = 31; x <= 41; x++)
    EXPECT_TRUE(CellLooks(x, 7, 0x1F)) << x;
  EXPECT_TRUE(CellLooks(30, 7, 0x1F));   // the title row's left edge
  EXPECT_TRUE(CellLooks(40, 9, 0x0F));   // the field, white on black
  EXPECT_TRUE(CellLooks(40, 10, 0x70));  // the window body
  EXPECT_EQ(CursorX(), 31);
  EXPECT_EQ(CursorY(), 9);
  EXPECT_FALSE(Sent(kStartTerminal));

  ASSERT_TRUE(KeysWhenIdle("Al"));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(ScreenRow(9).substr(30, 3), "Al ");
  SendKeys(kEscape);
  ASSERT_TRUE(WaitIdle()) << "still asking";
  EXPECT_EQ(ScreenRow(7).substr(30, 11), "Enter Name:");
  SendKeys(kEnter);  // the field is empty again: ignored
  ASSERT_TRUE(WaitIdle()) << "still asking";
  EXPECT_EQ(ScreenRow(7).substr(30, 11), "Enter Name:");
  EXPECT_FALSE(Sent(kStartTerminal));

  SendKeys("|Zed* Q.");
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(ScreenRow(9).substr(30, 7), "Zed Q. ");
  EXPECT_EQ(CellAttr(31, 9), 0x0F);
  SendKeys(kEnter);
  ExpectMenu();
  EXPECT_TRUE(Sent(kStartTerminal));
  EXPECT_EQ(ScreenText().find("Enter Name:"), std::string::npos);
  ExpectStatus("Zed Q.", "Local", 0);
  ExitFromMenu();
  ExpectCharset(Utf8());
}

// A BBS start: the drop file's alias is the player; no prompt. Relative
// paths from the BBS's working directory and an absolute one, file names
// and line ends as BBS packages write them, the board name from
// brennick.ini. A door32.sys without an alias (or with blanks for one) asks
// for the name.
class DropStart : public TDoorTest {
 protected:
  std::string Ini() override { return "[Main]\nBBS=\"Cape Rock BBS\"\n"; }
};

TEST_P(DropStart, DoorFilesNameThePlayer)
{
  struct TCase {
    const char* Path;     // from the working directory, or from the door's own one
    std::string Body;     // the file, or empty for the fixture
    const char* Fixture;  // data/test/drop/...
    const char* Alias;
    bool Asks;
    bool Absolute;  // Path lies beside the program and is given whole
    bool Ascii;     // the file says ASCII: the caller is asked to go on first
  };
  std::string doorSys;
  for (int line = 1; line <= 52; line++) {
    const char* text = line == 1    ? "COM0:"
                       : line == 10 ? "DAVE JONES"
                       : line == 15 ? "100"
                       : line == 20 ? "GR"
                       : line == 36 ? "Dave"
                                    : "";
    doorSys += std::string(text) + "\r\n";
  }
  const TCase cases[] = {
      {"node1/door32.sys", "2\n5\n38400\nSome BBS 1.12\n7\nCarol King\nCarol\n100\n45\n1\n1\n", "",
       "Carol", false, false, false},
      {"node2/DOOR32.SYS", "0\n-1\n38400\nSynchronet 3.19c\n7\nCarol King\nCaz\n60\n45\n1\n2\n", "",
       "Caz", false, false, false},
      {"node3/DOOR.SYS", doorSys, "", "Dave", false, false, false},
      {"door32.sys",
       "0\r\n0\r\n38400\r\nTest Board\r\n1\r\nTess Tester\r\nTester\r\n100\r\n60\r\n1\r\n1\r\n", "",
       "Tester", false, true, false},
      {"node4/DOOR32.SYS", "", "stdio/DOOR32.SYS", "Bob", false, false, false},
      {"door32.sys", "", "telnet/door32.sys", "Bob", false, false, false},
      {"node5/DOOR.SYS", "", "local/DOOR.SYS", "Bob", false, false, false},
      // A directory named door32.sys.d does not make its DOOR.SYS a door32.sys.
      {"door32.sys.d/DOOR.SYS", "", "door32.sys.d/DOOR.SYS", "Ned", false, false, true},
      {"node6/door32.sys", "", "noalias/door32.sys", "Typed", true, false, false},
      // An alias of blanks is none.
      {"node7/door32.sys", "2\n5\n38400\nSome BBS 1.12\n7\nBo Blank\n   \n100\n45\n1\n1\n", "",
       "Typed", true, false, false},
  };
  for (const TCase& c : cases) {
    const fs::path file = (c.Absolute ? Home : Work) / c.Path;
    SCOPED_TRACE(file.string());
    fs::create_directories(file.parent_path());
    if (c.Body.empty())
      fs::copy_file(TestDataDir() / "test/drop" / c.Fixture, file,
                    fs::copy_options::overwrite_existing);
    else
      WriteFile(file, c.Body);
    ASSERT_TRUE(Start({c.Absolute ? file.string() : std::string(c.Path)}));
    if (c.Ascii) {
      ASSERT_TRUE(WaitForText("Play anyway? (Y/N)", TimeoutMs(5000))) << Shown();
      ASSERT_TRUE(KeysWhenIdle("y"));
    }
    if (c.Asks)
      AnswerName(c.Alias);
    ExpectMenu();
    EXPECT_EQ(Sent("Enter Name:"), c.Asks);
    EXPECT_TRUE(Sent(kStartTerminal));
    ExpectStatus(c.Alias, "Cape Rock BBS", 0);
    ExitFromMenu();
    StopProgram();
  }
}

// A caller whose drop file says ASCII is asked in plain text, before any
// colour or move, whether to go on: N ends the run with exit code 0, Y
// goes on to the game in ANSI.
TEST_P(DropStart, AnAsciiCallerIsAskedFirst)
{
  WriteFile(Work / "door32.sys", "2\n5\n38400\nSome BBS 1.12\n7\nAl Plain\nAl\n100\n45\n0\n1\n");
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Y" : "N");
    ASSERT_TRUE(Start({"door32.sys"}));
    ASSERT_TRUE(WaitForText("Play anyway? (Y/N)", TimeoutMs(5000))) << Shown();
    ASSERT_TRUE(WaitIdle());
    std::string question = ProgramOutput();
    // Only the start-up's cursor query, which goes out before the drop file is read.
    size_t query = question.find("\x1b[6n");
    if (query != std::string::npos)
      question.erase(query, 4);
    EXPECT_EQ(question.find('\x1b'), std::string::npos) << question;
    for (size_t i = question.find('\n'); i != std::string::npos; i = question.find('\n', i + 1))
      EXPECT_TRUE(i > 0 && question[i - 1] == '\r') << question;
    if (!yes) {
      SendKeys("n");
      ASSERT_TRUE(WaitForExit(TimeoutMs(3000)));
      EXPECT_EQ(ExitCode(), 0);
      EXPECT_TRUE(TerminalAsAtStart());
      EXPECT_FALSE(Sent(kStartTerminal));
    } else {
      ASSERT_TRUE(KeysWhenIdle("Y"));
      ExitFromMenu();
    }
    StopProgram();
  }
}

// The opening art: shown after the name unless the word is NOLOGO (in any
// case), each screen as the door's renderer draws the file, the parental
// notice before the logo.
class Opening : public TDoorTest {};

TEST_P(Opening, ArtUnlessNoLogo)
{
  const TScreen parental = RenderArt({Home / "files/parental.ans"});
  const TScreen logo = RenderArt({Home / "files/parental.ans", Home / "files/logo.ans"});
  ASSERT_FALSE(ScreenWithoutText(parental));
  ASSERT_FALSE(ScreenWithoutText(logo));
  struct TCase {
    std::vector<std::string> Args;
    bool Art;
  };
  const TCase cases[] = {{{}, true}, {{"-L"}, true}, {{"NOLOGO"}, false}, {{"nologo"}, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args.empty() ? "no argument" : c.Args[0]);
    // Pauses of a tick (20 ms) at least: one scaled to nothing sends no picture.
    ASSERT_TRUE(Start(c.Args, 2));
    AnswerName("Opal");
    ExitFromMenu();
    StopProgram();
    int screen = 0, parentalAt = -1, logoAt = -1;
    ScreensBeforeClears(Utf8(), [&](const TScreen& s) {
      if (parentalAt < 0 && ScreenDifferences(parental, s).empty())
        parentalAt = screen;
      if (logoAt < 0 && ScreenDifferences(logo, s).empty())
        logoAt = screen;
      screen++;
    });
    EXPECT_EQ(parentalAt >= 0, c.Art);
    EXPECT_EQ(logoAt >= 0, c.Art);
    if (c.Art) {
      EXPECT_LT(parentalAt, logoAt) << "the parental notice comes first";
    }
  }
}

// An Enter typed while the logo stands (during its pause) is dropped before
// the menu reads its first key: it starts no game the caller never saw.
TEST_P(Opening, KeysTypedDuringTheArtReachNoMenu)
{
  TPtyOptions options;
  options.Utf8 = Utf8();
  options.PausePercent = 100;
  options.WorkDir = Work.string();
  options.Trace = true;
  ASSERT_TRUE(StartProgram((Home / "brennick").string(), {"-L"}, options));
  AnswerName("Opal");
  // The second pause of the run is the logo's.
  std::string trace;
  auto start = std::chrono::steady_clock::now();
  auto pauses = [&trace] {
    int n = 0;
    for (size_t at = trace.find("pause "); at != std::string::npos;
         at = trace.find("pause ", at + 1))
      n++;
    return n;
  };
  while (pauses() < 2 && !TraceEnded() && MsSince(start) < TimeoutMs(10000)) {
    ReadOutput(20);
    trace += TakeTrace();
  }
  ASSERT_EQ(pauses(), 2) << trace;
  SendKeys(kEnter);
  ExpectMenu();
  ASSERT_TRUE(KeysWhenIdle(kDown));
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(CellLooks(31, 9, 0x5F)) << Shown();  // the light bar moved: still the menu
  ASSERT_TRUE(KeysWhenIdle(kUp));
  ExitFromMenu();
}

// The menu's pages: each art file on a clear screen as the renderer draws
// it, the cursor parked at (79, 24), any key back to the menu; the top
// scorers from the menu; the status screen.
class Pages : public TDoorTest {};

TEST_P(Pages, HelpCardsAboutTopScoresAndStatus)
{
  ASSERT_TRUE(Start({"-L"}));
  AnswerName("Pat");
  struct TPage {
    int Entry;
    const char* File;
  };
  const TPage pages[] = {{4, "help.ans"}, {5, "cards.ans"}, {7, "about.ans"}};
  for (const TPage& p : pages) {
    SCOPED_TRACE(p.File);
    ExpectMenu();
    const TScreen want = RenderArt({Home / "files" / p.File});
    ASSERT_FALSE(ScreenWithoutText(want)) << "no art in " << p.File;
    ChooseMenu(p.Entry);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ScreenDifferences(want, TerminalScreen()), "") << Shown();
    EXPECT_EQ(CursorX(), 79);
    EXPECT_EQ(CursorY(), 24);
    SendKeys(" ");
  }
  ExpectMenu();
  ChooseMenu(6);
  ASSERT_TRUE(WaitForText("Top Scorers", TimeoutMs(5000))) << Shown();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(ScreenRow(8).substr(11, 5), "Empty");
  SendKeys("\r");
  ExpectMenu();
  ExpectStatus("Pat", "Local", 0);
  // Keys that are no menu's: nothing happens, the bar stays where it was.
  SendKeys("u7x" + kUp);
  ExpectMenu();
  ExitFromMenu();
  ExpectCharset(Utf8());
}

INSTANTIATE_TEST_SUITE_P(Charsets, Words, ::testing::Bool(), CharsetName);
INSTANTIATE_TEST_SUITE_P(Charsets, DropStart, ::testing::Bool(), CharsetName);
INSTANTIATE_TEST_SUITE_P(Charsets, Opening, ::testing::Bool(), CharsetName);
INSTANTIATE_TEST_SUITE_P(Charsets, Pages, ::testing::Bool(), CharsetName);

}  // namespace
