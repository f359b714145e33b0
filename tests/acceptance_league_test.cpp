// Acceptance run: a league of three boards over a real ssh server on
// 127.0.0.1, with the shipped send and fetch scripts. Results cross between
// all three and are ranked once everywhere, through a hub that goes down,
// a hub that never answers, and a packet that arrives half-written.
#include "tests/acceptance.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "game/play.h"
#include "term/testing/keybytes.h"
#include "tests/kit/net.h"

namespace {

using namespace accept;
using Clock = std::chrono::steady_clock;

// The doors read a packet once it has rested this long (BRENNICK_SETTLE_MS,
// shortened from the 3 s a live board waits).
constexpr int kSettleMs = 300;

// A packet line as another board's tools would write it (the host's base64).
std::string EncodeLine(const std::string& record)
{
  return Shell("printf '%s' '" + record + "' | base64 -w0") + "\n";
}

bool Tool(const std::string& path)
{
  return access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> Entries(const fs::path& dir)
{
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  return names;
}

int Count(const std::vector<TScoreRow>& table, const std::string& name)
{
  int n = 0;
  for (const TScoreRow& row : table)
    n += row.Name == name;
  return n;
}

class League : public TDoorTest {
 protected:
  fs::path Ssh, Hub;
  int Port = -1;
  int SilentFd = -1;
  int SilentPort = -1;
  fs::path Boards[3];
  const char* Names[3] = {"alpha", "beta", "gamma"};
  int Win = -1;

  std::string Ini() override { return BoardIni(Temp.Path / "bbs", 20, "league.conf"); }

  static std::string BoardIni(const fs::path& home, int timeout, const std::string& sendConf)
  {
    std::string h = home.string() + "/";
    return "[Main]\nIBBS=1\nBBS=" + home.filename().string() + "\n[IBBS]\nUpload_Command=" + h +
           "league/brennick-send " + h + sendConf + " %f\nDownload_Command=" + h +
           "league/brennick-fetch " + h + "league.conf " + h +
           "in/\nCommand_Timeout=" + std::to_string(timeout) + "\n";
  }

  void SetUp() override
  {
    setenv("BRENNICK_SETTLE_MS", std::to_string(kSettleMs).c_str(), 1);
    TDoorTest::SetUp();
    if (HasFatalFailure())
      return;
    for (const char* tool :
         {"/usr/sbin/sshd", "/usr/bin/ssh", "/usr/bin/ssh-keygen", "/usr/bin/rsync"})
      if (!Tool(tool))
        GTEST_SKIP() << tool << " is not installed: the league needs an ssh server and rsync";
    Ssh = Temp.Path / "ssh";
    Hub = Temp.Path / "hub";
    fs::create_directories(Ssh);
    Shell("ssh-keygen -q -t ed25519 -N '' -f " + (Ssh / "host").string());
    Shell("ssh-keygen -q -t ed25519 -N '' -f " + (Ssh / "board").string());
    fs::copy_file(Ssh / "board.pub", Ssh / "authorized_keys");
    Port = FreeLoopbackPort();
    // The host key accepted once, as the door's user would.
    std::string hostKey = ReadFile(Ssh / "host.pub");
    WriteFile(Ssh / "known_hosts", "[127.0.0.1]:" + std::to_string(Port) + " " + hostKey);
    std::string config = "Port " + std::to_string(Port) + "\nListenAddress 127.0.0.1\nHostKey " +
                         (Ssh / "host").string() + "\nPidFile " + (Ssh / "sshd.pid").string() +
                         "\nAuthorizedKeysFile " + (Ssh / "authorized_keys").string() +
                         "\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                         "KbdInteractiveAuthentication no\nPubkeyAuthentication yes\n";
    if (geteuid() == 0)
      config += "PermitRootLogin yes\n";
    WriteFile(Ssh / "sshd_config", config);
    // sshd wants its empty privilege-separation directory; it is left in
    // place afterwards, since another run (another build's tests) may be
    // using it at the same time.
    if (geteuid() == 0 && !fs::exists("/run/sshd")) {
      std::error_code ec;
      fs::create_directory("/run/sshd", ec);
    }
    std::string why = StartHub();
    if (!why.empty())
      GTEST_SKIP() << "the ssh server cannot start here: " << why;

    // The silent hub: the kernel accepts the connection, nobody answers.
    SilentFd = SilentListener(SilentPort);
    ASSERT_GE(SilentFd, 0);

    // The hub's inboxes, and three boards set up as the guide says.
    Boards[0] = Home;
    Boards[1] = Temp.Path / "beta";
    Boards[2] = Temp.Path / "gamma";
    for (int b = 0; b < 3; b++) {
      fs::create_directories(Hub / "in" / Names[b]);
      if (b > 0) {
        ASSERT_TRUE(MakeInstall(Boards[b], BrennickPath(), BoardIni(Boards[b], 20, "league.conf")));
      }
      fs::create_directories(Boards[b] / "in");
      fs::create_directories(Boards[b] / "out");
      fs::create_directories(Boards[b] / "league");
      for (const char* script : {"brennick-send", "brennick-fetch"})
        fs::copy_file(TestDataDir() / "league" / script, Boards[b] / "league" / script);
      std::string user = Shell("id -un");
      user.resize(user.empty() ? 0 : user.size() - 1);
      std::string common = "HUB=" + user + "@127.0.0.1\nHUB_DIR=" + Hub.string() +
                           "\nBOARD=" + Names[b] + "\nKEY=" + (Ssh / "board").string() +
                           "\nKNOWN_HOSTS=" + (Ssh / "known_hosts").string() + "\n";
      WriteFile(Boards[b] / "league.conf", common + "PORT=" + std::to_string(Port) + "\n");
      WriteFile(Boards[b] / "silent.conf",
                common + "PORT=" + std::to_string(SilentPort) + "\nCONNECT_TIMEOUT=60\n");
    }
    Win = FirstWin();
  }

  void TearDown() override
  {
    TDoorTest::TearDown();
    StopHub();
    if (SilentFd >= 0)
      close(SilentFd);
  }

  // Empty when the server runs and takes connections.
  std::string StartHub()
  {
    std::string out = Shell("/usr/sbin/sshd -f " + (Ssh / "sshd_config").string() + " -E " +
                            (Ssh / "sshd.log").string() + " 2>&1");
    for (auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until;) {
      if (fs::exists(Ssh / "sshd.pid") && LoopbackAccepts(Port))
        return "";
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return out + ReadFile(Ssh / "sshd.log");
  }

  void StopHub()
  {
    if (!fs::exists(Ssh / "sshd.pid"))
      return;
    int pid = atoi(ReadFile(Ssh / "sshd.pid").c_str());
    if (pid > 0)
      kill(pid, SIGTERM);
    for (auto until = Clock::now() + std::chrono::seconds(10);
         Clock::now() < until && (LoopbackAccepts(Port) || kill(pid, 0) == 0);)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fs::remove(Ssh / "sshd.pid");
  }

  // One game on board b: a first hand that wins, then Escape and "Y".
  void Play(int b, const std::string& name)
  {
    ASSERT_TRUE(Start({"-L"}, 0, Boards[b]));
    AnswerName(name);
    ExpectMenu();
    BeginGame(kModeArcade);
    Draw(Win);
    ASSERT_TRUE(KeysWhenIdle(kEscape));
    ASSERT_TRUE(KeysWhenIdle("Y"));
    ASSERT_TRUE(WaitForText("Top Scorers", TimeoutMs(10000))) << Shown();
    ASSERT_TRUE(WaitIdle());
    SendKeys(kEnter);
    ExitFromMenu();
    StopProgram();
  }

  // Board b started and left: it sends what waits and ranks what came.
  void Visit(int b)
  {
    ASSERT_TRUE(Start({"-L"}, 0, Boards[b]));
    AnswerName("Sysop");
    ExpectMenu();
    ExitFromMenu();
    StopProgram();
  }

  // Packets are read once they have not changed for the settle time.
  static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs + 200)); }
};

TEST_P(League, ResultsCrossOnceThroughABadDay)
{
  ASSERT_NE(Win, -1);
  ASSERT_EQ(Shell((Boards[0] / "league/brennick-send").string() + " " +
                  (Boards[0] / "league.conf").string() + " --check >/dev/null 2>&1; echo $?"),
            "0\n")
      << "the check command tests the link";
  EXPECT_EQ(Shell((Boards[1] / "league/brennick-fetch").string() + " " +
                  (Boards[1] / "league.conf").string() + " " + (Boards[1] / "in").string() +
                  " >/dev/null 2>&1; echo $?"),
            "0\n")
      << "an empty inbox is success";

  // A normal day: one game on every board.
  const char* players[3] = {"Ann", "Bea", "Cid"};
  for (int b = 0; b < 3; b++) {
    Play(b, players[b]);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(fs::is_empty(Boards[b] / "out")) << Names[b] << ": sent at once";
  }

  // The hub goes down while a game ends: the packet waits, and goes at
  // the board's next start once the hub is back.
  StopHub();
  Play(0, "Dan");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(Entries(Boards[0] / "out").size(), 1u) << "kept while the hub is down";
  ASSERT_EQ(StartHub(), "");
  Visit(0);
  EXPECT_TRUE(fs::is_empty(Boards[0] / "out")) << "sent once the hub is back";

  // A hub that accepts and never answers: the upload is cut off at the
  // limit, the caller is told, the packet waits.
  WriteFile(Boards[2] / "brennick.ini", BoardIni(Boards[2], 2, "silent.conf"));
  auto start = Clock::now();
  Play(2, "Eve");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(Sent("Sending scores...")) << "the caller saw the slow command";
  EXPECT_EQ(Entries(Boards[2] / "out").size(), 1u) << "kept after the cut";
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30)) << "ssh alone would wait 60 s";

  // The next start offers Eve's packet to the silent hub before the menu;
  // the caller hangs up meanwhile: the command ends, the door exits at
  // once, the packet waits.
  WriteFile(Boards[2] / "brennick.ini", BoardIni(Boards[2], 60, "silent.conf"));
  ASSERT_TRUE(Start({"-L"}, 0, Boards[2]));
  AnswerName("Fay");
  ASSERT_TRUE(WaitForText("Sending scores...", TimeoutMs(10000))) << Shown();
  auto hangup = Clock::now();
  Hangup();
  ASSERT_TRUE(WaitForExit(TimeoutMs(1000))) << "still running after the hangup";
  EXPECT_LT(Clock::now() - hangup, std::chrono::milliseconds(TimeoutMs(1000)));
  EXPECT_EQ(ExitCode(), 0);
  StopProgram();
  EXPECT_EQ(Shell("pgrep -f '[s]sh -p " + std::to_string(SilentPort) + " ' || true"), "")
      << "the upload command ended with the door";
  EXPECT_EQ(Entries(Boards[2] / "out").size(), 1u) << "Eve's packet waits";
  WriteFile(Boards[2] / "brennick.ini", BoardIni(Boards[2], 20, "league.conf"));

  // A packet written in place into beta's inbox, caught half-way.
  const std::string zed = EncodeLine("ZOLTA^Zed^15000^Elsewhere^1-1-26^0;5eed5eed5eed5eed");
  const fs::path half = Boards[1] / "in/zed.ibs";
  WriteFile(half, zed.substr(0, 18));
  Settle();
  Visit(1);
  ASSERT_TRUE(fs::exists(half)) << "left for the next start";
  EXPECT_EQ(Count(ReadScores(Boards[1] / "brennick.dat"), "Zed"), 0);
  WriteFile(half, zed);

  // Everyone's next starts: what waits goes, what came is ranked.
  Settle();
  for (int round = 0; round < 2; round++) {
    for (int b = 0; b < 3; b++)
      Visit(b);
    Settle();
  }
  for (int b = 0; b < 3; b++) {
    std::vector<TScoreRow> table = ReadScores(Boards[b] / "brennick.dat");
    for (const char* name : {"Ann", "Bea", "Cid", "Dan", "Eve"})
      EXPECT_EQ(Count(table, name), 1) << name << " on " << Names[b];
    EXPECT_EQ(Count(table, "Zed"), b == 1 ? 1 : 0) << Names[b];
    EXPECT_TRUE(fs::is_empty(Boards[b] / "out")) << Names[b];
    EXPECT_TRUE(fs::is_empty(Boards[b] / "in")) << Names[b];
    EXPECT_TRUE(fs::is_empty(Hub / "in" / Names[b])) << Names[b];
  }
}

INSTANTIATE_TEST_SUITE_P(Charsets, League, ::testing::Values(false), CharsetName);

}  // namespace
