// Acceptance run, the bulletins: with Bulletins set, a recorded game, an
// import, RESET and the word --bulletins each leave the top ten in the
// three files, through the real program. The ANSI bulletin, read back
// through a terminal, shows the very rows of the top scorers screen, and
// a hostile name from another board is inert in all three.
#include "tests/acceptance.h"

#include "game/bulletin.h"
#include "game/play.h"
#include "scores/ibbs.h"
#include "scores/packet.h"
#include "tests/kit/vt.h"

namespace {

using namespace accept;

const char kBbs[] = "Night Owl BBS";
// What another board may send: markup for the page, an escape sequence
// for the terminal.
const char kHostileName[] = "<script>alert(1)</script>";
const char kHostileBbs[] = "Evil\x1b[2J\x1b]0;x\x07";

class Bulletins : public TDoorTest {
 protected:
  std::string Ini() override
  {
    return "[Main]\nBBS=" + std::string(kBbs) + "\nBulletins=bul\n[IBBS]\nDownload_Command=\n";
  }
  void SetUp() override
  {
    TDoorTest::SetUp();
    Dir = Home / "bul";
    fs::create_directories(Dir);
    fs::create_directories(Home / "in");
  }

  std::string Bulletin(const char* name) const { return ReadFile(Dir / name); }

  // The ANSI bulletin as a terminal shows it.
  TScreen AnsiShown() const
  {
    TVt* vt = VtOpen(80, 25);
    VtFeed(vt, Bulletin(kBulletinAnsiName), true);
    TScreen screen;
    VtSnapshot(vt, screen);
    VtClose(vt);
    return screen;
  }

  // Inside the panel, from the heading to the rule under rank 10, the
  // bulletin's cells are the screen's, colours too (a blank in any
  // foreground shows the same).
  void ExpectRowsOfScreen(const TScreen& screen)
  {
    const TScreen shown = AnsiShown();
    int wrong = 0;
    std::string first;
    // Rank r is on row 7 + r of the screen; the heading two rows above
    // rank 1, the rule one below rank 10. Rows and columns from 1.
    for (int r = -1; r <= kScoreRanks + 1; r++)
      for (int x = 6; x <= 74; x++) {
        const TCell& b = CellOf(shown, x - 1, kBulletinFirstRow + r - 2);
        const TCell& s = CellOf(screen, x - 1, 7 + r - 1);
        bool same = b.Char == s.Char &&
                    (b.Attr == s.Attr || (b.Char == ' ' && (b.Attr & 0x70) == (s.Attr & 0x70)));
        if (!same && wrong++ == 0)
          first = "rank " + std::to_string(r) + " column " + std::to_string(x);
      }
    EXPECT_EQ(wrong, 0) << "first at " << first << "\nbulletin:\n"
                        << Cp437AsUtf8(ScreenRowsText(shown)) << "screen:\n"
                        << Shown();
  }

  // The top scorers screen as it stands, once it waits for its key.
  TScreen TopScorersShown()
  {
    EXPECT_TRUE(WaitForText("Top Scorers", TimeoutMs(5000))) << Shown();
    EXPECT_TRUE(WaitIdle());
    return TerminalScreen();
  }

  // The HTML row of rank 1 holds name.
  void ExpectFirstOnPage(const std::string& htmlName)
  {
    const std::string html = Bulletin(kBulletinHtmlName);
    size_t body = html.find("<tbody>");
    ASSERT_NE(body, std::string::npos) << html;
    EXPECT_EQ(html.find("<span class=\"name\">", body),
              html.find("<span class=\"name\">" + htmlName + "</span>", body))
        << html;
  }

  fs::path Dir;
};

// A game that enters the table at rank 1, then a packet from another
// board with a hostile record above it: after each, the three bulletins
// show the new table, and the ANSI one the rows the screen shows.
TEST_P(Bulletins, GameAndImportRewriteAllThree)
{
  const int first = FirstWin();
  ASSERT_TRUE(Start({"-L"}));
  AnswerName("Ann");
  ExpectMenu();
  BeginGame(kModeArcade);
  Draw(first);
  ExpectTable();
  LoseToTheEnd();
  ASSERT_FALSE(HasFatalFailure());
  const int32_t cash = Game.Score;
  // Written before the screen shows the table.
  const TScreen screen = TopScorersShown();
  ExpectRowsOfScreen(screen);
  ExpectFirstOnPage("Ann");
  const std::string c = std::to_string(cash);
  EXPECT_NE(Bulletin(kBulletinAsciiName)
                .find("        1  Ann             " + std::string(kBbs) + "       " + Today()),
            std::string::npos)
      << Bulletin(kBulletinAsciiName);
  EXPECT_NE(Bulletin(kBulletinAsciiName).find(std::string(9 - c.size(), ' ') + c + "\r\n"),
            std::string::npos);
  SendKeys(kEnter);
  ExitFromMenu();
  StopProgram();

  TScoreRecord hostile{kHostileName, cash + 1000, Today(), kModeTen, kHostileBbs};
  const fs::path packet = Home / "in" / "zolta-7.ibs";
  WriteFile(packet, EncodeBase64(RecordLine(hostile, "bulletintest1")) + "\r\n");
  // Old enough to be whole.
  fs::last_write_time(packet, fs::file_time_type::clock::now() - std::chrono::hours(1));
  ASSERT_TRUE(Start({"-L"}));
  AnswerName("Bob");
  ExpectMenu();
  EXPECT_FALSE(fs::exists(packet)) << "imported";
  ExitFromMenu();
  StopProgram();
  ASSERT_EQ(ReadScores(ScoreFile())[0].Name, kHostileName);

  ASSERT_TRUE(Start({"TOP10"}));
  ExpectRowsOfScreen(TopScorersShown());
  SendKeys(" ");
  ASSERT_TRUE(WaitForExit(TimeoutMs(5000)));

  // Inert everywhere: text on the page, '?' for the control bytes in the
  // screens, nothing but colours for the terminal to act on.
  const std::string html = Bulletin(kBulletinHtmlName);
  ExpectFirstOnPage("&#60;script&#62;aler");
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_NE(html.find("Evil&#63;&#91;2J&#63;&#93;0&#59;x&#63;"), std::string::npos) << html;
  const std::string ascii = Bulletin(kBulletinAsciiName);
  EXPECT_NE(ascii.find("        1  <script>aler    Evil?[2J?]0;x?"), std::string::npos) << ascii;
  for (char ch : ascii)
    EXPECT_TRUE((ch >= 32 && ch <= 126) || ch == '\r' || ch == '\n') << int(ch);
  const std::string ansi = Bulletin(kBulletinAnsiName);
  for (size_t at = 0; (at = ansi.find('\x1b', at)) != std::string::npos; at++) {
    size_t end = ansi.find_first_not_of("0123456789;", at + 2);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(ansi[at + 1], '[');
    EXPECT_NE(std::string("mJH").find(ansi[end]), std::string::npos)
        << "only colours, one clear and one home: " << ansi.substr(at, end - at + 1);
  }
  EXPECT_EQ(ansi.find('\x07'), std::string::npos);
  EXPECT_EQ(ScreenRowText(AnsiShown(), kBulletinFirstRow - 1).substr(11, 12), "<script>aler");
}

// --bulletins writes them at once and says where, leaving the terminal
// as it was; RESET leaves ten empty places. With the setting empty the
// word says so and exits 1.
TEST_P(Bulletins, CommandWordAndReset)
{
  for (const char* word : {"--bulletins", "--BULLETINS"}) {
    SCOPED_TRACE(word);
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    ASSERT_TRUE(Start({word}));
    ASSERT_TRUE(WaitForExit(TimeoutMs(5000)));
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_TRUE(TerminalAsAtStart());
    EXPECT_TRUE(Sent("Bulletins written to " + (Dir / "").string())) << ProgramOutput();
    EXPECT_EQ(DirNames(Dir), (std::vector<std::string>{kBulletinAnsiName, kBulletinAsciiName,
                                                       kBulletinHtmlName}));
    ExpectFirstOnPage("Empty");
    EXPECT_NE(Bulletin(kBulletinAsciiName).find("the top ten at Night Owl BBS"), std::string::npos);
    StopProgram();
  }

  ASSERT_TRUE(Start({"RESET"}));
  ASSERT_TRUE(WaitForText("Reset scores?", TimeoutMs(5000))) << Shown();
  ASSERT_TRUE(KeysWhenIdle(kEnter));
  ASSERT_TRUE(WaitForText("Scores have been reset", TimeoutMs(5000))) << Shown();
  ASSERT_TRUE(KeysWhenIdle(" "));
  ASSERT_TRUE(WaitForExit(TimeoutMs(5000)));
  const std::string html = Bulletin(kBulletinHtmlName);
  size_t blanks = 0;
  for (size_t at = 0; (at = html.find("<tr class=\"blank\">", at)) != std::string::npos; at++)
    blanks++;
  EXPECT_EQ(blanks, 10u) << html;
  EXPECT_EQ(Bulletin(kBulletinAsciiName).find("Empty"), std::string::npos);
  StopProgram();

  WriteFile(Home / "brennick.ini", "[Main]\nBulletins=\n");
  ASSERT_TRUE(Start({"--bulletins"}));
  ASSERT_TRUE(WaitForExit(TimeoutMs(5000)));
  EXPECT_EQ(ExitCode(), 1);
  EXPECT_NE((ProgramOutput() + ProgramErrors()).find("Bulletins are off"), std::string::npos);
  EXPECT_TRUE(TerminalAsAtStart());
}

INSTANTIATE_TEST_SUITE_P(Charsets, Bulletins, ::testing::Bool(), CharsetName);

}  // namespace
