// Acceptance run, part one: what a sysop types and what a caller sees
// first. The maintenance words, the starts a BBS makes, the opening art,
// the menu's pages and the status screen, through the real program under a
// pseudo-terminal, once for a CP437 terminal and once for a UTF-8 one.
#include "tests/acceptance.h"

namespace {

using namespace accept;

class Words : public TDoorTest {};

// "TOP10" on a new installation: the placeholder table, drawn from the
// file the start made, and the end after any key.
TEST_P(Words, Top10ShowsTheTableAndEnds)
{
  const std::vector<std::vector<std::string>> commands = {{"TOP10"}, {"top10", "NOLOGO"}};
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    fs::remove(ScoreFile());
    ASSERT_TRUE(Start(args));
    ASSERT_TRUE(WaitForText("Top Scorers", TimeoutMs(5000))) << Shown();
    ASSERT_TRUE(WaitIdle());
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
      // The date, then the mode clear of it.
      std::string dateMode = line.substr(47, 16);
      EXPECT_EQ(dateMode.substr(0, Today().size() + 1), Today() + " ") << dateMode;
      EXPECT_NE(dateMode.find(" Arcade"), std::string::npos) << dateMode;
      std::string cash = std::to_string(rows[r - 1].Cash);
      EXPECT_EQ(line.substr(63, 9), std::string(9 - cash.size(), ' ') + cash) << "rank " << r;
    }
    EXPECT_NE(ScreenRow(23).find("Press [ENTER] to continue"), std::string::npos);
    EXPECT_EQ(ProgramOutput().find("Enter Name:"), std::string::npos);
    Keys("q");
    ASSERT_TRUE(WaitForExit(TimeoutMs(5000)));
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_TRUE(TerminalAsAtStart());
    EXPECT_EQ(ProgramErrors(), "");
    EXPECT_FALSE(fs::exists(Work / "brennick.dat")) << "the table belongs beside the program";
    ExpectCharset(Utf8());
    StopProgram();
  }
}

// "RESET": Yes deletes the table and the next start makes a new one; No
// leaves it byte for byte.
TEST_P(Words, ResetYesAndNo)
{
  struct TCase {
    const char* Name;
    std::string Keys;
    bool Deleted;
  };
  const TCase cases[] = {{"Yes", kEnter, true}, {"No", kLeft + kEnter, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Start({"RESET"}));
    ASSERT_TRUE(WaitForText("Reset scores?", TimeoutMs(5000))) << Shown();
    ASSERT_TRUE(WaitIdle());
    const std::string table = ReadFile(ScoreFile());
    ASSERT_EQ(table.size(), 960u);
    Keys(c.Keys);
    if (c.Deleted) {
      ASSERT_TRUE(WaitForText("Scores have been reset", TimeoutMs(5000))) << Shown();
      EXPECT_EQ(ScreenText().find("|PA"), std::string::npos);
      ASSERT_TRUE(KeysWhenIdle(" "));
    }
    ASSERT_TRUE(WaitForExit(TimeoutMs(5000))) << Shown();
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_TRUE(TerminalAsAtStart());
    EXPECT_EQ(fs::exists(ScoreFile()), !c.Deleted);
    if (!c.Deleted) {
      EXPECT_EQ(ReadFile(ScoreFile()), table);
    }
    StopProgram();
  }
  // The next start makes a fresh table before anything else.
  ASSERT_TRUE(Start({"TOP10"}));
  ASSERT_TRUE(WaitForText("Top Scorers", TimeoutMs(5000)));
  ExpectPlaceholderTable(ReadScores(ScoreFile()));
  Keys(" ");
  ASSERT_TRUE(WaitForExit(TimeoutMs(5000)));
  EXPECT_EQ(ExitCode(), 0);
}

// "-L": local play asks for the name; the typed name is the player's.
TEST_P(Words, LocalPlayTakesATypedName)
{
  ASSERT_TRUE(Start({"-L"}));
  AnswerName("Zed Q.");
  ExpectMenu();
  ExpectStatus("Zed Q.", "Local", 0);
  ExitFromMenu();
  ExpectCharset(Utf8());
}

// A BBS start: the drop file's alias is the player; no prompt. Relative
// paths from the BBS's working directory, file names as BBS packages
// write them, the board name from brennick.ini.
class DropStart : public TDoorTest {
 protected:
  std::string Ini() override { return "[Main]\nBBS=\"Cape Rock BBS\"\n"; }
};

TEST_P(DropStart, DoorFilesNameThePlayer)
{
  struct TCase {
    const char* Path;
    std::string Body;
    const char* Alias;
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
      {"node1/door32.sys", "2\n5\n38400\nSome BBS 1.12\n7\nCarol King\nCarol\n100\n45\n1\n1\n", "Carol"},
      {"node2/DOOR32.SYS", "0\n-1\n38400\nSynchronet 3.19c\n7\nCarol King\nCaz\n60\n45\n1\n2\n", "Caz"},
      {"node3/DOOR.SYS", doorSys, "Dave"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    fs::create_directories((Work / c.Path).parent_path());
    WriteFile(Work / c.Path, c.Body);
    ASSERT_TRUE(Start({c.Path}));
    ExpectMenu();
    EXPECT_EQ(ProgramOutput().find("Enter Name:"), std::string::npos);
    ExpectStatus(c.Alias, "Cape Rock BBS", 0);
    ExitFromMenu();
    StopProgram();
  }
}

// The opening art: shown after the name unless the word is NOLOGO, each
// screen as the door's renderer draws the file.
class Opening : public TDoorTest {};

TEST_P(Opening, ArtUnlessNoLogo)
{
  const TScreen parental = RenderArt({Home / "files/parental.ans"});
  const TScreen logo = RenderArt({Home / "files/parental.ans", Home / "files/logo.ans"});
  ASSERT_FALSE(BlankScreen(parental));
  ASSERT_FALSE(BlankScreen(logo));
  struct TCase {
    std::vector<std::string> Args;
    bool Art;
  };
  const TCase cases[] = {{{}, true}, {{"NOLOGO"}, false}, {{"nologo"}, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args.empty() ? "no argument" : c.Args[0]);
    ASSERT_TRUE(Start(c.Args));
    AnswerName("Opal");
    ExitFromMenu();
    StopProgram();
    bool sawParental = false, sawLogo = false;
    ScreensBeforeClears(Utf8(), [&](const TScreen& s) {
      sawParental |= ScreenDifferences(parental, s).empty();
      sawLogo |= ScreenDifferences(logo, s).empty();
    });
    EXPECT_EQ(sawParental, c.Art);
    EXPECT_EQ(sawLogo, c.Art);
  }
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
    ASSERT_FALSE(BlankScreen(want)) << "no art in " << p.File;
    ChooseMenu(p.Entry);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ScreenDifferences(want, TerminalScreen()), "") << Shown();
    EXPECT_EQ(CursorX(), 79);
    EXPECT_EQ(CursorY(), 24);
    Keys(" ");
  }
  ExpectMenu();
  ChooseMenu(6);
  ASSERT_TRUE(WaitForText("Top Scorers", TimeoutMs(5000))) << Shown();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(ScreenRow(8).substr(11, 5), "Empty");
  Keys("\r");
  ExpectMenu();
  ExpectStatus("Pat", "Local", 0);
  // Keys that are no menu's: nothing happens, the bar stays where it was.
  Keys("u7x" + kUp);
  ExpectMenu();
  ExitFromMenu();
  ExpectCharset(Utf8());
}

// The test terminal itself: a UTF-8 character cut in two by the reads of
// the pseudo-terminal shows whole, wherever the cut falls.
TEST(Terminal, CharactersSplitAcrossReads)
{
  const std::string text = "a" + Cp437ToUtf8(220) + Cp437ToUtf8(223) + "b";
  for (size_t cut = 0; cut <= text.size(); cut++) {
    VtBegin(80, 25);
    VtFeed(text.substr(0, cut), false);
    VtFeed(text.substr(cut), false);
    std::string row;
    for (int x = 1; x <= 4; x++)
      row += static_cast<char>(VtCellChar(x, 1));
    EXPECT_EQ(row, "a\xDC\xDF" "b") << "cut at " << cut;
  }
  VtEnd();
}

INSTANTIATE_TEST_SUITE_P(Charsets, Words, ::testing::Bool(), CharsetName);
INSTANTIATE_TEST_SUITE_P(Charsets, DropStart, ::testing::Bool(), CharsetName);
INSTANTIATE_TEST_SUITE_P(Charsets, Opening, ::testing::Bool(), CharsetName);
INSTANTIATE_TEST_SUITE_P(Charsets, Pages, ::testing::Bool(), CharsetName);

}  // namespace
