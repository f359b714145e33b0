// Acceptance run: a league of three boards over FTN, with real binkd
// sessions on 127.0.0.1 between each board and a hub, the shipped send,
// fetch and hub scripts, and packets signed with each board's key. Every
// result reaches every table once: through a board that is away for a
// round, a wrong session password, a full inbound, a hub that is down, a
// packet delivered twice and a forged one.
#include "tests/league_fixture.h"

#include "tests/kit/net.h"

namespace {

using namespace accept;

constexpr char kHubAddress[] = "21:1/100@brennick";

// The league's files in dir that binkd or the scripts left behind.
std::vector<std::string> LeagueFiles(const fs::path& dir)
{
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("zolta-", 0) == 0)
      names.push_back(e.path().filename().string());
  return names;
}

class Ftn : public TDoorTest {
 protected:
  fs::path Hub;
  int HubPort = -1;
  // Three boards that play, and delta, which joins the league late.
  static constexpr int kLate = 3;
  fs::path Boards[4];
  const char* Names[4] = {"alpha", "beta", "gamma", "delta"};
  const char* Addresses[4] = {"21:1/101@brennick", "21:1/102@brennick", "21:1/103@brennick",
                              "21:1/104@brennick"};
  int Win = -1;

  std::string Ini() override { return BoardIni(Temp.Path / "bbs", "alpha"); }

  static std::string BoardIni(const fs::path& home, const std::string& bbs)
  {
    std::string h = home.string() + "/";
    return "[Main]\nIBBS=1\nBBS=" + bbs + "\n[IBBS]\nUpload_Command=" + h +
           "league/brennick-ftn-send " + h + "ftn.conf %f\nDownload_Command=" + h +
           "league/brennick-ftn-fetch " + h + "ftn.conf " + h + "in/\nCommand_Timeout=30\n";
  }

  // binkd's configuration for one node, as the guide writes it.
  static std::string BinkdConfig(const fs::path& ftn, const std::string& address,
                                 const std::string& name, int port, const std::string& nodes)
  {
    std::string f = ftn.string() + "/";
    return "domain brennick " + f + "outbound 21\naddress " + address + "\nsysname \"" + name +
           "\"\nsysop \"Sysop\"\nlocation \"Loopback\"\nnodeinfo TCP,BINKP\niport " +
           std::to_string(port) + "\nlisten 127.0.0.1\nlog " + f + "binkd.log\nloglevel 4\n" +
           "pid-file " + f + "binkd.pid\ninbound " + f + "inbound\ninbound-nonsecure " + f +
           "inbound-nonsecure\ntemp-inbound " + f + "temp\nhold-skipped 0\n" + nodes;
  }

  static void MakeFtnDirs(const fs::path& ftn)
  {
    for (const char* d : {"outbound", "inbound", "inbound-nonsecure", "temp"})
      fs::create_directories(ftn / d);
  }

  static std::string Password(int b) { return std::string("secret") + char('1' + b); }

  void SetUp() override
  {
    TDoorTest::SetUp();
    if (HasFatalFailure())
      return;
    for (const char* tool : {"/usr/sbin/binkd", "/usr/bin/ssh-keygen"})
      if (!Tool(tool))
        GTEST_SKIP() << tool << " is not installed: the FTN league needs binkd and ssh-keygen";
    Hub = Temp.Path / "hub";
    HubPort = FreeLoopbackPort();
    ASSERT_GT(HubPort, 0);

    Boards[0] = Home;
    Boards[1] = Temp.Path / "beta";
    Boards[2] = Temp.Path / "gamma";
    Boards[kLate] = Temp.Path / "delta";
    std::string signers, hubNodes;
    for (int b = 0; b < 4; b++) {
      fs::path dir = Boards[b];
      if (b > 0 && b != kLate) {
        ASSERT_TRUE(MakeInstall(dir, BrennickPath(), BoardIni(dir, Names[b])));
      }
      fs::create_directories(dir / "in");
      fs::create_directories(dir / "out");
      CopyScripts(dir / "league", {"brennick-league.sh", "brennick-ftn.sh", "brennick-ftn-send",
                                   "brennick-ftn-fetch", "brennick-ftn-check.sh"});
      Shell("ssh-keygen -q -t ed25519 -N '' -C " + std::string(Names[b]) + " -f " +
            (dir / "league/key").string());
      signers += std::string(Names[b]) + " namespaces=\"brennick-league\" " +
                 ReadFile(dir / "league/key.pub");
      MakeFtnDirs(dir / "ftn");
      WriteFile(dir / "ftn/binkd.cfg", BoardConfig(b, Password(b)));
      std::string address = Addresses[b];
      std::string conf = "BOARD=" + std::string(Names[b]) + "\nADDRESS=" + address +
                         "\nHUB_ADDRESS=" + kHubAddress +
                         "\nOUTBOUND=" + (dir / "ftn/outbound").string() +
                         "\nINBOUND=" + (dir / "ftn/inbound").string() +
                         "\nBINKD_CONFIG=" + (dir / "ftn/binkd.cfg").string() +
                         "\nPOLL_TIMEOUT=10\nKEY=" + (dir / "league/key").string() +
                         "\nALLOWED_SIGNERS=" + (dir / "league/allowed_signers").string() + "\n";
      WriteFile(dir / "ftn.conf", conf);
      hubNodes += "node " + address + " - " + Password(b) + "\n";
    }
    for (int b = 0; b < 4; b++)
      WriteFile(Boards[b] / "league/allowed_signers", signers);

    MakeFtnDirs(Hub / "ftn");
    CopyScripts(Hub / "league", {"brennick-league.sh", "brennick-ftn.sh", "brennick-ftn-hub"});
    WriteFile(Hub / "league/allowed_signers", signers);
    WriteFile(Hub / "ftn/binkd.cfg",
              BinkdConfig(Hub / "ftn", kHubAddress, "League hub", HubPort, hubNodes));
    WriteHubConf(3);
    std::string why = StartHub();
    if (!why.empty())
      GTEST_SKIP() << "binkd cannot answer on 127.0.0.1 here: " << why;
    Win = FirstWin();
  }

  void TearDown() override
  {
    TDoorTest::TearDown();
    StopHub();
  }

  std::string BoardConfig(int b, const std::string& password, const std::string& extra = "")
  {
    return BinkdConfig(Boards[b] / "ftn", Addresses[b], Names[b], FreeLoopbackPort(),
                       "node " + std::string(kHubAddress) +
                           " 127.0.0.1:" + std::to_string(HubPort) + " " + password + "\n" + extra);
  }

  // The hub's settings with the first n boards in the league.
  void WriteHubConf(int n)
  {
    std::string boards;
    for (int b = 0; b < n; b++) {
      std::string address = Addresses[b];
      boards += std::string(b ? " " : "") + Names[b] + "=" + address.substr(0, address.find('@'));
    }
    WriteFile(Hub / "league/ftn-hub.conf",
              "BOARD=hub\nADDRESS=" + std::string(kHubAddress) + "\nOUTBOUND=" +
                  (Hub / "ftn/outbound").string() + "\nINBOUND=" + (Hub / "ftn/inbound").string() +
                  "\nALLOWED_SIGNERS=" + (Hub / "league/allowed_signers").string() + "\nBOARDS=\"" +
                  boards + "\"\n");
  }

  // Empty when the hub's binkd takes connections.
  std::string StartHub()
  {
    fs::path ftn = Hub / "ftn";
    Shell("/usr/sbin/binkd -D " + (ftn / "binkd.cfg").string() + " >" + (ftn / "stdout").string() +
          " 2>&1 </dev/null &");
    return DaemonUp(ftn / "binkd.pid", HubPort) ? "" : ReadFile(ftn / "stdout");
  }

  void StopHub() { StopDaemon(Hub / "ftn/binkd.pid", HubPort); }

  TRun Fetch(int b)
  {
    return RunLine((Boards[b] / "league/brennick-ftn-fetch").string() + " " +
                   (Boards[b] / "ftn.conf").string() + " " + (Boards[b] / "in").string());
  }

  // The hub's script with its settings and further words.
  TRun Forward(const std::string& words = "")
  {
    return RunLine((Hub / "league/brennick-ftn-hub").string() + " " +
                   (Hub / "league/ftn-hub.conf").string() + " " + words);
  }

  // One game on board b: a first hand that wins, then Escape and "Y".
  void Play(int b, const std::string& name) { PlayOneWin(Boards[b], name, Win); }

  // Board b started and left: it polls the hub and ranks what came.
  void Visit(int b) { VisitMenu(Boards[b]); }

  void ExpectTables(const std::vector<std::string>& players, int onlyBoard = -1)
  {
    for (int b = 0; b < 3; b++) {
      if (onlyBoard >= 0 && b != onlyBoard)
        continue;
      std::vector<TScoreRow> table = ReadScores(Boards[b] / "brennick.dat");
      for (const std::string& name : players)
        EXPECT_EQ(RowsNamed(table, name), 1) << name << " on " << Names[b];
    }
  }
};

TEST_P(Ftn, ResultsCrossOnceOverBinkd)
{
  ASSERT_NE(Win, -1);
  for (int b = 0; b < 3; b++) {
    TRun check = RunLine((Boards[b] / "league/brennick-ftn-send").string() + " " +
                         (Boards[b] / "ftn.conf").string() + " --check");
    EXPECT_EQ(check.Status, 0) << Names[b] << ": " << check.Err;
  }
  TRun hubCheck = Forward("--check");
  EXPECT_EQ(hubCheck.Status, 0) << hubCheck.Err;

  // A normal day: a game on every board, the hub forwards, every board
  // polls at its next start.
  const char* players[3] = {"Ann", "Bea", "Cid"};
  for (int b = 0; b < 3; b++) {
    Play(b, players[b]);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(fs::is_empty(Boards[b] / "out")) << Names[b] << ": queued at once";
  }
  TRun forward = Forward();
  EXPECT_EQ(forward.Status, 0) << forward.Err;
  for (int b = 0; b < 3; b++)
    Visit(b);
  ExpectTables({"Ann", "Bea", "Cid"});

  // Gamma is away for a round: the others play and poll on.
  Play(0, "Dan");
  Play(1, "Eve");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(Forward().Status, 0);
  Visit(0);
  Visit(1);
  ExpectTables({"Dan"}, 1);
  ExpectTables({"Eve"}, 0);

  // A wrong session password: refused by the hub, said in one line
  // naming the node and what binkd logged; nothing moves.
  fs::path betaConfig = Boards[1] / "ftn/binkd.cfg";
  std::string goodConfig = ReadFile(betaConfig);
  WriteFile(betaConfig, BoardConfig(1, "wrong"));
  Play(1, "Fay");
  ASSERT_FALSE(HasFatalFailure());
  TRun refused = Fetch(1);
  EXPECT_NE(refused.Status, 0);
  EXPECT_TRUE(Contains(refused.Err, "wrong session password") && Contains(refused.Err, kHubAddress))
      << refused.Err;
  EXPECT_TRUE(Contains(ReadFile(Hub / "ftn/binkd.log"), "incorrect password"));
  EXPECT_TRUE(LeagueFiles(Hub / "ftn/inbound").empty()) << "nothing came in";
  WriteFile(betaConfig, goodConfig);

  // The hub down: the board says so; the queued packet waits.
  StopHub();
  TRun down = Fetch(1);
  EXPECT_NE(down.Status, 0);
  EXPECT_TRUE(Contains(down.Err, "not answering") && Contains(down.Err, kHubAddress)) << down.Err;
  ASSERT_EQ(StartHub(), "");

  // A full inbound on alpha: binkd skips the files, the board says why,
  // and the next poll with room takes them.
  EXPECT_EQ(Fetch(1).Status, 0) << "Fay's packet goes with the next poll";
  EXPECT_EQ(Forward().Status, 0);
  fs::path alphaConfig = Boards[0] / "ftn/binkd.cfg";
  std::string alphaGood = ReadFile(alphaConfig);
  WriteFile(alphaConfig, BoardConfig(0, Password(0), "minfree 2000000000\n"));
  TRun full = Fetch(0);
  EXPECT_NE(full.Status, 0);
  EXPECT_TRUE(Contains(full.Err, "inbound is full")) << full.Err;
  WriteFile(alphaConfig, alphaGood);

  // Gamma back: one start brings every result it missed.
  Visit(2);
  ExpectTables({"Ann", "Bea", "Cid", "Dan", "Eve", "Fay"}, 2);

  // Beta gets every packet twice: the hub forgets what it sent there, and
  // one packet goes a second time in the same session (binkd saves it as
  // NAME.1). A forged packet, in alpha's name but signed by gamma, rides
  // along.
  fs::remove(Hub / "league/spool/sent/beta");
  EXPECT_EQ(Forward().Status, 0);
  fs::path extra = Temp.Path / "extra";
  fs::create_directories(extra);
  std::string again;
  for (const auto& e : fs::directory_iterator(Hub / "league/spool/packets")) {
    std::string name = e.path().filename().string();
    if (name.rfind("zolta-alpha-", 0) == 0 && name.find(".sig") == std::string::npos) {
      again = name;
      break;
    }
  }
  ASSERT_FALSE(again.empty());
  fs::copy_file(Hub / "league/spool/packets" / again, extra / again);
  fs::copy_file(Hub / "league/spool/packets" / (again + ".sig"), extra / (again + ".sig"));
  std::string forged = "zolta-alpha-f0f0f0f0f0f0f0f0.ibs";
  fs::create_directories(extra / "forged");
  WriteFile(extra / "forged" / forged,
            Shell("printf 'ZOLTA^Mal^99999^alpha^1-1-26^0;f0f0f0f0f0f0f0f0' | base64 -w0") + "\n");
  Shell("ssh-keygen -q -Y sign -f " + (Boards[2] / "league/key").string() + " -n brennick-league " +
        (extra / "forged" / forged).string());
  std::string flo;
  for (const fs::path& p : {extra / (again + ".sig"), extra / again,
                            extra / "forged" / (forged + ".sig"), extra / "forged" / forged})
    flo += "^" + p.string() + "\n";
  WriteFile(Hub / "ftn/outbound/00010066.flo", ReadFile(Hub / "ftn/outbound/00010066.flo") + flo);
  TRun twice = Fetch(1);
  EXPECT_TRUE(Contains(ReadFile(Boards[1] / "ftn/binkd.log"), "inbound/" + again + ".1"))
      << "binkd saved the second copy under another name";
  EXPECT_NE(twice.Status, 0) << "the forged packet is said";
  EXPECT_TRUE(Contains(twice.Err, forged) && Contains(twice.Err, "refused")) << twice.Err;
  EXPECT_TRUE(fs::exists(Boards[1] / "league/ftn-refused" / forged));
  EXPECT_TRUE(fs::exists(Boards[1] / "league/ftn-refused" / (forged + ".sig")));
  Visit(1);

  // Delta joins the league: its first poll brings every result kept, and
  // nothing forged.
  WriteHubConf(4);
  EXPECT_EQ(Forward().Status, 0);
  TRun late = Fetch(kLate);
  EXPECT_EQ(late.Status, 0) << late.Err;
  std::vector<std::string> caught = LeagueFiles(Boards[kLate] / "in");
  EXPECT_EQ(caught.size(), 6u) << "Ann, Bea, Cid, Dan, Eve and Fay";
  for (const std::string& name : caught)
    EXPECT_NE(name, forged);

  // The end of the day: every board polls once more.
  EXPECT_EQ(Forward().Status, 0);
  for (int b = 0; b < 3; b++)
    Visit(b);
  ExpectTables({"Ann", "Bea", "Cid", "Dan", "Eve", "Fay"});
  for (int b = 0; b < 3; b++) {
    EXPECT_EQ(RowsNamed(ReadScores(Boards[b] / "brennick.dat"), "Mal"), 0) << Names[b];
    EXPECT_TRUE(fs::is_empty(Boards[b] / "out")) << Names[b];
    EXPECT_TRUE(LeagueFiles(Boards[b] / "in").empty()) << Names[b];
    EXPECT_EQ(LeagueFiles(Boards[b] / "ftn/inbound"), std::vector<std::string>{}) << Names[b];
    EXPECT_TRUE(LeagueFiles(Boards[b] / "league/ftn-spool").empty()) << Names[b] << ": all sent";
  }
  EXPECT_TRUE(LeagueFiles(Hub / "ftn/inbound").empty());
}

INSTANTIATE_TEST_SUITE_P(Charsets, Ftn, ::testing::Values(false), CharsetName);

// Where binkd looks for a node's attaches: net and node as four hex digits
// each, a point in a directory of its own; anything else is no address.
TEST(FtnOutbound, NamesOfAddresses)
{
  struct {
    const char* Address;
    const char* Name;
  } cases[] = {
      {"21:1/101@brennick", "00010065"},
      {"2:5020/1042", "139c0412"},
      {"1:2/101.7@fidonet", "00020065.pnt/00000007"},
      {"21:65535/0", "ffff0000"},
      {"21:65536/1", ""},
      {"21:1", ""},
      {"1/101", ""},
      {"21:1/101;rm", ""},
      {"", ""},
      {"21:1/1.2.3", ""},
  };
  std::string lib = (TestDataDir() / "league").string();
  for (const auto& c : cases)
    EXPECT_EQ(Shell(". " + lib + "/brennick-league.sh; . " + lib + "/brennick-ftn.sh; ftn_flo '" +
                    c.Address + "'"),
              c.Name[0] ? std::string(c.Name) + "\n" : "")
        << c.Address;
}

}  // namespace
