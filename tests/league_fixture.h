// A league of boards over a real ssh server on 127.0.0.1, set up as the
// guide's league chapter says: one hub account whose every board key runs
// the shipped brennick-hub for its own board, a spool and the boards'
// allowed_signers at the hub, and on each board the shipped scripts. The
// boards are installations in their own directories under one Unix user.
#pragma once

#include "tests/acceptance.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <thread>

#include "game/play.h"
#include "term/testing/keybytes.h"
#include "tests/kit/net.h"

namespace accept {

using Clock = std::chrono::steady_clock;

inline bool Tool(const std::string& path)
{
  return access(path.c_str(), X_OK) == 0;
}

// A packet line as another board's tools would write it (the host's base64).
inline std::string EncodeLine(const std::string& record)
{
  return Shell("printf '%s' '" + record + "' | base64 -w0") + "\n";
}

// The regular files of dir whose names do not begin with a dot.
inline std::vector<std::string> Files(const fs::path& dir)
{
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (e.is_regular_file() && name[0] != '.')
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline bool Contains(const std::string& text, const std::string& part)
{
  return text.find(part) != std::string::npos;
}

// What a command left: its exit status and its standard error.
struct TRun {
  int Status = -1;
  std::string Err;
};

// Runs a shell command line; its exit status and standard error.
inline TRun RunLine(const std::string& line)
{
  TRun run;
  std::string out = Shell(line + " 2>&1 >/dev/null; echo \"status $?\"");
  size_t at = out.rfind("status ");
  run.Err = out.substr(0, at);
  run.Status = atoi(out.c_str() + at + 7);
  return run;
}

// A daemon started in the background is up once it has written its pid
// file and takes connections on port; false when that takes over ten seconds.
inline bool DaemonUp(const fs::path& pidFile, int port)
{
  for (auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until;) {
    if (fs::exists(pidFile) && LoopbackAccepts(port))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Ends the daemon of pidFile and waits (ten seconds at most) until it is
// gone and its port is free for the next run.
inline void StopDaemon(const fs::path& pidFile, int port)
{
  if (!fs::exists(pidFile))
    return;
  int pid = atoi(ReadFile(pidFile).c_str());
  if (pid > 0)
    kill(pid, SIGTERM);
  for (auto until = Clock::now() + std::chrono::seconds(10);
       Clock::now() < until && (LoopbackAccepts(port) || (pid > 0 && kill(pid, 0) == 0));)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  fs::remove(pidFile);
}

// The named league scripts, copied from the source tree into dir.
inline void CopyScripts(const fs::path& to, std::initializer_list<const char*> scripts)
{
  fs::create_directories(to);
  for (const char* s : scripts)
    fs::copy_file(TestDataDir() / "league" / s, to / s, fs::copy_options::overwrite_existing);
}

class TLeague : public TDoorTest {
 protected:
  static constexpr int kBoards = 4;
  const char* Names[kBoards] = {"alpha", "beta", "gamma", "delta"};
  fs::path Ssh, Hub, Spool;
  int Port = -1;
  int SilentFd = -1;
  int SilentPort = -1;
  fs::path Boards[kBoards];
  std::string User;
  int Win = -1;

  std::string Ini() override { return BoardIni(0, 20, "league.conf"); }

  std::string BoardIni(int b, int timeout, const std::string& sendConf,
                       const std::string& fetch = "") const
  {
    std::string h = Home.parent_path().string() + "/" + HomeName(b) + "/";
    std::string download =
        fetch.empty() ? h + "league/brennick-fetch " + h + "league.conf " + h + "in/" : fetch;
    return "[Main]\nIBBS=1\nBBS=" + std::string(Names[b]) + "\n[IBBS]\nUpload_Command=" + h +
           "league/brennick-send " + h + sendConf + " %f\nDownload_Command=" + download +
           "\nCommand_Timeout=" + std::to_string(timeout) + "\n";
  }
  std::string HomeName(int b) const { return b == 0 ? "bbs" : Names[b]; }

  void SetUp() override
  {
    TDoorTest::SetUp();
    if (HasFatalFailure())
      return;
    for (const char* tool : {"/usr/sbin/sshd", "/usr/bin/ssh", "/usr/bin/ssh-keygen"})
      if (!Tool(tool))
        GTEST_SKIP() << tool << " is not installed: the league needs an ssh server";
    User = Shell("id -un");
    User.resize(User.empty() ? 0 : User.size() - 1);
    Ssh = Temp.Path / "ssh";
    Hub = Temp.Path / "hub";
    Spool = Hub / "spool";
    fs::create_directories(Ssh);
    fs::create_directories(Spool);
    WriteFile(Hub / "allowed_signers", "");
    WriteFile(Ssh / "authorized_keys", "");
    Shell("ssh-keygen -q -t ed25519 -N '' -f " + (Ssh / "host").string());
    Port = FreeLoopbackPort();
    // The host key accepted once, as the door's user would.
    WriteFile(Ssh / "known_hosts",
              "[127.0.0.1]:" + std::to_string(Port) + " " + ReadFile(Ssh / "host.pub"));
    std::string config = "Port " + std::to_string(Port) + "\nListenAddress 127.0.0.1\nHostKey " +
                         (Ssh / "host").string() + "\nPidFile " + (Ssh / "sshd.pid").string() +
                         "\nAuthorizedKeysFile " + (Ssh / "authorized_keys").string() +
                         "\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                         "KbdInteractiveAuthentication no\nPubkeyAuthentication yes\n";
    if (geteuid() == 0)
      config += "PermitRootLogin yes\n";
    WriteFile(Ssh / "sshd_config", config);
    // sshd wants its empty privilege-separation directory; it is left in
    // place afterwards, since another run may be using it at the same time.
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
    for (int b = 0; b < 3; b++) {
      Install(b);
      ASSERT_FALSE(HasFatalFailure());
      Join(b);
    }
  }

  void TearDown() override
  {
    TDoorTest::TearDown();
    StopHub();
    if (SilentFd >= 0)
      close(SilentFd);
  }

  // Board b's installation, with the league's scripts and settings.
  void Install(int b)
  {
    Boards[b] = Home.parent_path() / HomeName(b);
    if (b > 0) {
      ASSERT_TRUE(MakeInstall(Boards[b], BrennickPath(), BoardIni(b, 20, "league.conf")));
    }
    for (const char* dir : {"in", "out"})
      fs::create_directories(Boards[b] / dir);
    CopyScripts(Boards[b] / "league",
                {"brennick-send", "brennick-fetch", "brennick-league.sh", "brennick-check.sh"});
    Shell("ssh-keygen -q -t ed25519 -N '' -C " + std::string(Names[b]) + " -f " + Key(b).string());
    std::string common = "HUB=" + User + "@127.0.0.1\nBOARD=" + Names[b] +
                         "\nKEY=" + Key(b).string() +
                         "\nKNOWN_HOSTS=" + (Ssh / "known_hosts").string() + "\n";
    WriteFile(Boards[b] / "league.conf", common + "PORT=" + std::to_string(Port) + "\n");
    WriteFile(Boards[b] / "silent.conf",
              common + "PORT=" + std::to_string(SilentPort) + "\nCONNECT_TIMEOUT=60\n");
  }
  fs::path Key(int b) const { return Boards[b] / "league/key"; }

  // The hub's sysop adds board b: its key, locked to its forced command,
  // and its line in the league's allowed_signers.
  void Join(int b)
  {
    std::string pub = ReadFile(Key(b).string() + ".pub");
    std::string hubScript = (TestDataDir() / "league/brennick-hub").string();
    AppendFile(Ssh / "authorized_keys", "command=\"" + hubScript + " " + Names[b] + " " +
                                            Hub.string() + "\",restrict " + pub);
    AppendFile(Hub / "allowed_signers", std::string(Names[b]) + " " + pub);
  }

  static void AppendFile(const fs::path& path, const std::string& text)
  {
    WriteFile(path, ReadFile(path) + text);
  }

  // One of board b's scripts, with its league.conf and further words.
  TRun Script(int b, const std::string& script, const std::string& words) const
  {
    return RunLine((Boards[b] / "league" / script).string() + " " +
                   (Boards[b] / "league.conf").string() + " " + words);
  }
  TRun Fetch(int b) const { return Script(b, "brennick-fetch", (Boards[b] / "in").string()); }
  TRun Check(int b) const { return Script(b, "brennick-send", "--check"); }
  // ssh to the hub with board b's key alone, as anyone holding it could;
  // options goes before the destination.
  std::string SshAs(int b, const std::string& options) const
  {
    return "ssh -p " + std::to_string(Port) + " -o BatchMode=yes -o IdentitiesOnly=yes -i " +
           Key(b).string() + " -o UserKnownHostsFile=" + (Ssh / "known_hosts").string() + " " +
           options + " " + User + "@127.0.0.1";
  }
  // A request to the hub with board b's key.
  TRun Request(int b, const std::string& request, const std::string& input = "/dev/null") const
  {
    return RunLine(SshAs(b, "-o LogLevel=ERROR") + " '" + request + "' <" + input);
  }

  // Empty when the server runs and takes connections.
  std::string StartHub()
  {
    std::string out = Shell("/usr/sbin/sshd -f " + (Ssh / "sshd_config").string() + " -E " +
                            (Ssh / "sshd.log").string() + " 2>&1");
    return DaemonUp(Ssh / "sshd.pid", Port) ? "" : out + ReadFile(Ssh / "sshd.log");
  }

  void StopHub() { StopDaemon(Ssh / "sshd.pid", Port); }

  // One game on board b: a first hand that wins, then Escape and "Y".
  void Play(int b, const std::string& name)
  {
    if (Win == -1)
      Win = FirstWin();
    ASSERT_NE(Win, -1);
    PlayOneWin(Boards[b], name, Win);
  }

  // Board b started and left: it sends what waits and ranks what came.
  void Visit(int b) { VisitMenu(Boards[b]); }

  // The packets of the spool (signatures left out).
  std::vector<std::string> SpoolPackets() const
  {
    std::vector<std::string> packets;
    for (const std::string& name : Files(Spool))
      if (name.size() < 4 || name.compare(name.size() - 4, 4, ".sig") != 0)
        packets.push_back(name);
    return packets;
  }
};

}  // namespace accept
