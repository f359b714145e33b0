// Acceptance run, part four: the InterBBS exchange between two
// installations on one machine, a game planned with the card engine on
// the first, its packet ranked on the second with a peer's packets.
#include "tests/acceptance.h"

#include "game/play.h"

namespace {

using namespace accept;

// Two boards on one machine: a game on the first is exported through an
// upload command that copies the packet into the second's incoming
// directory; the second's next start runs its download command (it brings
// a peer's packet of several lines), ranks every packet it finds, the one
// already there (made by the host's base64) too, and says so. The import
// runs whatever IBBS says; the export needs IBBS=1.
class InterBbs : public TDoorTest {
 protected:
  std::string Ini() override
  {
    Other = Temp.Path / "other";
    return "[Main]\nIBBS=1\nBBS=\"Alpha Board\"\n[IBBS]\nUpload_Command=cp %f " +
           (Other / "in").string() + "/\nDownload_Command=\n";
  }
  fs::path Other;
};

TEST_P(InterBbs, RoundTripBetweenTwoInstallations)
{
  fs::create_directories(Home / "in");
  fs::create_directories(Home / "out");
  ASSERT_TRUE(MakeInstall(Other, BrennickPath(),
                          "[Main]\nIBBS=0\nBBS=Beta Board\n[IBBS]\nDownload_Command=cp -p " +
                              (TestDataDir() / "test/scores/peer.ibs").string() + " " +
                              (Other / "in").string() + "/\n"));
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
  std::string line = ReadFile(packets[0]);
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
  const std::string record =
      "ZOLTA^Ann^" + std::to_string(cash) + "^Alpha Board^" + Today() + "^0;";
  // The record line, then the packet's id after the mode's ";".
  const std::string decoded = Base64Decode(line);
  EXPECT_EQ(decoded.substr(0, record.size()), record);
  EXPECT_EQ(decoded.size(), record.size() + 16) << decoded;
  // The board and the id name the packet, so no other result shares it.
  EXPECT_EQ(name, "zolta-alphaboard-" + decoded.substr(record.size()) + ".ibs");
  EXPECT_EQ(Shell("base64 -d '" + packets[0].string() + "'"), decoded)
      << "the host's base64 reads it";

  // A packet from a peer's own tools is waiting on the second board.
  const fs::path waiting = Other / "in/zolta-12.ibs";
  ASSERT_FALSE(fs::exists(waiting)) << "the first board's packet took the name";
  Shell("printf '%s' 'ZOLTA^Frank^3000^Hub BBS^6-3-25^2;' | base64 > '" + waiting.string() + "'");
  ASSERT_TRUE(fs::exists(waiting));
  // Packets are read once they have not changed for a few seconds.
  for (const auto& e : fs::directory_iterator(Other / "in"))
    fs::last_write_time(e.path(), fs::file_time_type::clock::now() - std::chrono::minutes(1));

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

INSTANTIATE_TEST_SUITE_P(Charsets, InterBbs, ::testing::Bool(), CharsetName);

}  // namespace
