// Acceptance run, part two: whole games and what they leave in the score
// file, and the InterBBS exchange between two installations. Each game is
// planned with the program's own card engine on the door's seed, so the
// test knows every hand before the door deals it and the exact cash it
// must record.
#include "tests/acceptance.h"

#include "game/play.h"
#include "game/table.h"

namespace {

using namespace accept;

class Games : public TDoorTest {
 protected:
  // A seed whose first hand can be drawn to a win of 100 or more (above
  // every placeholder, so rank 1), short of the first picture.
  int FirstWin()
  {
    int mask = -1;
    Seed = SeedWithFirstWin(100, ImageTarget(0) - 1, &mask);
    EXPECT_GE(mask, 0);
    return mask;
  }

  // The hold plates after the holds of mask, with the cursor moved to slot
  // 5: held plates lit with a yellow label, the cursor's green when held,
  // dark grey otherwise.
  void ExpectHolds(int mask)
  {
    for (int slot = 1; slot <= 5; slot++) {
      bool held = (mask >> (slot - 1)) & 1;
      int x = CardColumn[slot] + 3;
      SCOPED_TRACE(slot);
      EXPECT_EQ(ScreenRow(10).substr(x - 1, 7), "H O L D");
      uint8_t want = slot == 5 ? (held ? 0x7A : 0x78) : held ? 0x7E : 0x78;
      EXPECT_EQ(CellAttr(x, 10), want);
      // The lit plate's frame is yellow, the grey plate's top light grey.
      EXPECT_EQ(CellAttr(x, 9) & 0x0F, held || slot == 5 ? 14 : 7);
    }
  }

  // The top scorers at the end of a game that entered the table at rank
  // 1: the player, the board, the mode and the cash in their columns.
  void ExpectEnteredTable(const std::string& name, int32_t cash, const std::string& bbs, const std::string& mode)
  {
    ASSERT_TRUE(WaitForText("Top Scorers", TimeoutMs(5000))) << Shown();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ScreenRow(8).substr(11, 12), PadTo(name, 12));
    EXPECT_EQ(ScreenRow(8).substr(27, bbs.size()), bbs);
    EXPECT_EQ(ScreenRow(8).substr(56, mode.size()), mode);
    std::string c = std::to_string(cash);
    EXPECT_EQ(ScreenRow(8).substr(63, 9), std::string(9 - c.size(), ' ') + c);
    SendKeys(kEnter);
  }

  // The table after a result went in at rank 1: the result, then the
  // table before it, one rank down.
  void ExpectRecordedFirst(const std::vector<TScoreRow>& before, const TScoreRow& record)
  {
    std::vector<TScoreRow> after = ReadScores(ScoreFile());
    ASSERT_EQ(after.size(), 10u) << "not a whole score table";
    EXPECT_EQ(after[0].Name, record.Name);
    EXPECT_EQ(after[0].Cash, record.Cash);
    EXPECT_EQ(after[0].Date, Today());
    EXPECT_EQ(after[0].Mode, record.Mode);
    EXPECT_EQ(after[0].Bbs, record.Bbs);
    for (int r = 1; r < 10; r++) {
      EXPECT_EQ(after[r].Name, before[r - 1].Name) << "rank " << r + 1;
      EXPECT_EQ(after[r].Cash, before[r - 1].Cash) << "rank " << r + 1;
    }
  }
};

// Arcade and Ten to their natural end: a win, then losing hands until
// none are left. Recorded at rank 1 with the mode; the top scorers shown;
// the status screen shows the cash afterwards.
TEST_P(Games, ArcadeAndTenToTheEnd)
{
  const int first = FirstWin();
  for (int mode : {kModeArcade, kModeTen}) {
    SCOPED_TRACE(mode == kModeArcade ? "Arcade" : "Ten");
    ASSERT_TRUE(Start({"-L"}));
    AnswerName("Ann");
    ExpectMenu();
    const std::vector<TScoreRow> before = ReadScores(ScoreFile());
    ASSERT_EQ(before.size(), 10u);
    BeginGame(mode);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Game.HandsLeft, mode == kModeTen ? 10 : 5);
    // Hold, look at the plates, then draw.
    ASSERT_TRUE(KeysWhenIdle(HoldKeys(first)));
    ASSERT_TRUE(WaitIdle());
    ExpectHolds(first);
    SendKeys(kDown + " ");
    Masks.push_back(first);
    Game = ReplayGame(Seed, Mode, Masks);
    EXPECT_GE(Game.Score, 100);
    ExpectTable();
    LoseToTheEnd();
    ASSERT_FALSE(HasFatalFailure());
    const int32_t cash = Game.Score;
    ExpectEnteredTable("Ann", cash, "Local", mode == kModeArcade ? "Arcade" : "Ten");
    ExpectMenu();
    ExpectRecordedFirst(before, {"Ann", cash, Today(), mode, "Local"});
    ExpectStatus("Ann", "Local", cash);
    ExitFromMenu();
    ExpectCharset(Utf8());
    StopProgram();
  }
}

// Free: no hands counted, never recorded. Escape then "n" goes on with the
// same cards; Escape then "Y" ends the game. The status screen shows the
// game's cash all the same.
TEST_P(Games, FreeQuitWithEscapeAndY)
{
  Seed = 3;
  ASSERT_TRUE(Start({"-L"}));
  AnswerName("Fay");
  ExpectMenu();
  const std::string table = ReadFile(ScoreFile());
  BeginGame(kModeFree);
  for (int i = 0; i < 4 && !HasFatalFailure(); i++) {
    Draw(HoldPaying(Seed, kModeFree, Masks, i % 2 ? -1 : 0));
    ExpectTable();
  }
  EXPECT_EQ(Game.HandsLeft, 5);
  TScreen before = TerminalScreen();
  ASSERT_TRUE(KeysWhenIdle(kEscape));
  ASSERT_TRUE(KeysWhenIdle("n"));
  ExpectTable();
  TScreen after = TerminalScreen();
  for (int y = 9; y <= 25; y++)
    EXPECT_EQ(ScreenRowText(after, y - 1), ScreenRowText(before, y - 1)) << "row " << y;
  ASSERT_TRUE(KeysWhenIdle(kEscape));
  ASSERT_TRUE(KeysWhenIdle("Y"));
  ExpectMenu();
  EXPECT_EQ(ReadFile(ScoreFile()), table) << "a Free game reached the score file";
  ExpectStatus("Fay", "Local", Game.Score);
  ExitFromMenu();
  ExpectCharset(Utf8());
}

// Arcade quit with Escape and "y" after a win: recorded like a game that
// ran out of hands.
TEST_P(Games, ArcadeQuitIsRecorded)
{
  const int first = FirstWin();
  ASSERT_TRUE(Start({"-L"}));
  AnswerName("Quinn");
  ExpectMenu();
  const std::vector<TScoreRow> before = ReadScores(ScoreFile());
  BeginGame(kModeArcade);
  Draw(first);
  ExpectTable();
  ASSERT_TRUE(KeysWhenIdle(kEscape));
  ASSERT_TRUE(KeysWhenIdle("y"));
  ExpectEnteredTable("Quinn", Game.Score, "Local", "Arcade");
  ExpectMenu();
  ExpectRecordedFirst(before, {"Quinn", Game.Score, Today(), kModeArcade, "Local"});
  ExitFromMenu();
}

// Two boards on one machine: a game on the first is exported through an
// upload command that copies the packet into the second's incoming
// directory; the second's next start runs its download command (it brings
// a peer's packet of several lines), ranks every packet it finds, the one
// already there (made by the host's base64) too, and says so. The import
// runs whatever IBBS says; the export needs IBBS=1.
class InterBbs : public Games {
 protected:
  std::string Ini() override
  {
    Other = Temp.Path / "other";
    return "[Main]\nIBBS=1\nBBS=\"Alpha Board\"\n[IBBS]\nUpload_Command=cp %f " + (Other / "in").string() +
           "/\nDownload_Command=\n";
  }
  fs::path Other;
};

TEST_P(InterBbs, RoundTripBetweenTwoInstallations)
{
  fs::create_directories(Home / "in");
  fs::create_directories(Home / "out");
  ASSERT_TRUE(MakeInstall(Other, BrennickPath(),
                          "[Main]\nIBBS=0\nBBS=Beta Board\n[IBBS]\nDownload_Command=cp " +
                              (TestDataDir() / "test/scores/peer.ibs").string() + " " + (Other / "in").string() +
                              "/\n"));
  fs::create_directories(Other / "in");

  const int first = FirstWin();
  ASSERT_TRUE(Start({"-L"}));
  AnswerName("Ann");
  ExpectMenu();
  const std::vector<TScoreRow> table = ReadScores(ScoreFile());
  ASSERT_EQ(table.size(), 10u);
  BeginGame(kModeArcade);
  Draw(first);
  ExpectTable();
  LoseToTheEnd();
  ASSERT_FALSE(HasFatalFailure());
  const int32_t cash = Game.Score;
  ExpectEnteredTable("Ann", cash, "Alpha Board", "Arcade");
  ExpectMenu();
  EXPECT_EQ(ScreenRow(25).find("InterBBS"), std::string::npos) << "nothing came in";
  ExpectRecordedFirst(table, {"Ann", cash, Today(), kModeArcade, "Alpha Board"});
  ExitFromMenu();
  StopProgram();

  // One packet, copied; none left behind in the first board's out/.
  EXPECT_TRUE(fs::is_empty(Home / "out"));
  std::vector<fs::path> packets;
  for (const auto& e : fs::directory_iterator(Other / "in"))
    packets.push_back(e.path());
  ASSERT_EQ(packets.size(), 1u);
  const std::string name = packets[0].filename().string();
  ASSERT_EQ(name.rfind("zolta-", 0), 0u) << name;
  ASSERT_GT(name.size(), 10u);
  EXPECT_EQ(name.substr(name.size() - 4), ".ibs");
  int number = std::stoi(name.substr(6));
  EXPECT_GE(number, 0);
  EXPECT_LE(number, 4999);
  std::string line = ReadFile(packets[0]);
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
  const std::string record = "ZOLTA^Ann^" + std::to_string(cash) + "^Alpha Board^" + Today() + "^0;";
  EXPECT_EQ(Base64Decode(line), record);
  EXPECT_EQ(Shell("base64 -d '" + packets[0].string() + "'"), record) << "the host's base64 reads it";

  // A packet from a peer's own tools is waiting on the second board.
  const fs::path waiting = Other / "in/zolta-12.ibs";
  ASSERT_FALSE(fs::exists(waiting)) << "the first board's packet took the name";
  Shell("printf '%s' 'ZOLTA^Frank^3000^Hub BBS^6-3-25^2;' | base64 > '" + waiting.string() + "'");
  ASSERT_TRUE(fs::exists(waiting));

  // The second board: a caller from its BBS; the menu imports and says so.
  WriteFile(Work / "door32.sys", "2\n5\n38400\nSome BBS 1.12\n3\nBea Bell\nBea\n100\n45\n1\n1\n");
  ASSERT_TRUE(Start({"door32.sys"}, 0, Other));
  ExpectMenu();
  EXPECT_EQ(ScreenRow(25).substr(0, 36), "New Scores from InterBBS imported!  ");
  EXPECT_EQ(CellAttr(1, 25), 0x0F);
  EXPECT_TRUE(fs::is_empty(Other / "in")) << "the packets are deleted once read";
  std::vector<TScoreRow> after = ReadScores(Other / "brennick.dat");
  ASSERT_EQ(after.size(), 10u);
  // Ranked by cash: the waiting packet, the peer's three records (the
  // lines that are no records skipped), Ann, then the placeholders.
  struct TRanked {
    const char* Name;
    const char* Bbs;
    int Mode;
  };
  const TRanked ranked[4] = {{"Frank", "Hub BBS", kModeTen},
                             {"Carol", "Far Away BBS", kModeTen},
                             {"Erin", "Far Away BBS", kModeArcade},
                             {"Dave", "Far Away BBS", kModeArcade}};
  for (int r = 0; r < 4; r++) {
    EXPECT_EQ(after[r].Name, ranked[r].Name) << "rank " << r + 1;
    EXPECT_EQ(after[r].Bbs, ranked[r].Bbs) << "rank " << r + 1;
    EXPECT_EQ(after[r].Mode, ranked[r].Mode) << "rank " << r + 1;
  }
  EXPECT_EQ(after[4].Name, "Ann");
  EXPECT_EQ(after[4].Cash, cash);
  EXPECT_EQ(after[4].Bbs, "Alpha Board");
  EXPECT_EQ(after[4].Date, Today());
  EXPECT_EQ(after[4].Mode, kModeArcade);
  EXPECT_EQ(after[5].Cash, 100) << "the new table's first placeholder, one rank below";
  for (int r = 5; r < 10; r++)
    EXPECT_EQ(after[r].Name, "Empty") << "rank " << r + 1;
  ChooseMenu(6);
  ASSERT_TRUE(WaitForText("Top Scorers", TimeoutMs(5000)));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(ScreenRow(12).substr(11, 12), PadTo("Ann", 12));
  EXPECT_EQ(ScreenRow(12).substr(27, 11), "Alpha Board");
  SendKeys(kEnter);
  ExitFromMenu();
}

INSTANTIATE_TEST_SUITE_P(Charsets, Games, ::testing::Bool(), CharsetName);
INSTANTIATE_TEST_SUITE_P(Charsets, InterBbs, ::testing::Bool(), CharsetName);

}  // namespace
