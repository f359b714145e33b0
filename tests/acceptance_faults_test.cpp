// Acceptance run under faults: the door is killed before each call that
// changes a file, or gets EIO from each flush, rename, positioned write and
// truncation, while it imports a packet and records a game (strace's
// inject). Then it is started again, as a sysop's next caller would, with
// the guide's recovery when the log asks for it, and every result must
// stand once in the table and once on its way to the league.
#include "tests/acceptance.h"

#include <signal.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <cstring>

namespace {

using namespace accept;

// The calls the door changes files with, as strace names them on either
// build (a 32-bit door's ftruncate64 is traced as ftruncate too, and an
// emulator makes the host's calls of the same names).
const std::vector<std::string> kKillCalls = {"fsync",  "rename", "renameat", "renameat2", "link",
                                             "linkat", "unlink", "unlinkat", "pwrite64",  "ftruncate"};
const std::set<std::string> kEioCalls = {"fsync",    "rename",    "renameat",
                                         "renameat2", "pwrite64", "ftruncate"};

// One step of the table: the call, its ordinal in the run, and the fault.
struct TStep {
  std::string Call;
  int Ordinal;
  bool Kill;  // else EIO
};

const char kPlayer[] = "Faulty";
const char kPeer[] = "Peer";
const char kPeerId[] = "peer0000000000001";

class Faults : public TDoorTest {
 protected:
  fs::path Hub, Trace, Pristine;

  std::string Ini() override
  {
    return "[Main]\nIBBS=1\nBBS=Fault Board\n[IBBS]\nUpload_Command=cp %f " +
           (Temp.Path / "hub").string() + "\nDownload_Command=\n";
  }

  void SetUp() override
  {
    TDoorTest::SetUp();
    Hub = Temp.Path / "hub";
    Trace = Temp.Path / "trace";
    Pristine = Temp.Path / "pristine.dat";
    fs::create_directories(Hub);
    fs::create_directories(Home / "in");
    fs::create_directories(Home / "out");
    // A fresh table, made once by the door itself.
    ASSERT_TRUE(Start({"TOP10"}));
    ASSERT_TRUE(WaitForText("Top Scorers", TimeoutMs(5000))) << Shown();
    ASSERT_TRUE(KeysWhenIdle(kEnter));
    ASSERT_TRUE(WaitForExit(TimeoutMs(5000)));
    StopProgram();
    fs::copy_file(ScoreFile(), Pristine);
  }

  // The installation as it was before the run, a peer's packet waiting.
  void Reset()
  {
    static const std::set<std::string> kept = {"brennick", "files", "images", "brennick.ini",
                                                "in", "out"};
    for (const auto& e : fs::directory_iterator(Home))
      if (!kept.count(e.path().filename().string()))
        fs::remove_all(e.path());
    for (const fs::path& dir : {Home / "in", Home / "out", Hub})
      for (const auto& e : fs::directory_iterator(dir))
        fs::remove_all(e.path());
    fs::copy_file(Pristine, ScoreFile());
    std::string line = "ZOLTA^" + std::string(kPeer) + "^5555^Hub BBS^6-3-25^2;" + kPeerId;
    WriteFile(Home / "in/zolta-hub-1.ibs", Shell("printf '%s' '" + line + "' | base64 -w0") + "\n");
    fs::last_write_time(Home / "in/zolta-hub-1.ibs",
                        fs::file_time_type::clock::now() - std::chrono::minutes(1));
  }

  // The door under strace: every call of kKillCalls traced, one fault
  // injected (none for an empty call).
  bool StartTraced(const TStep& step)
  {
    fs::path wrapper = Temp.Path / "traced";
    std::string set;
    for (const std::string& call : kKillCalls)
      set += (set.empty() ? "" : ",") + call;
    std::string inject;
    if (!step.Call.empty())
      inject = " -e inject=" + step.Call + ":" + (step.Kill ? "signal=KILL" : "error=EIO") +
               ":when=" + std::to_string(step.Ordinal);
    WriteFile(wrapper, "#!/bin/sh\nexec strace --seccomp-bpf -f -D -qq -o '" + Trace.string() + "' -e trace=" + set +
                           inject + " " + TestEmulator() + " \"$@\"\n");
    fs::permissions(wrapper, fs::perms::owner_all);
    TPtyOptions options;
    options.Utf8 = Utf8();
    options.WorkDir = Work.string();
    options.Env = {"BRENNICK_SEED=" + std::to_string(Seed)};
    options.Emulator = wrapper.string();
    return StartProgram((Home / "brennick").string(), {"-L"}, options);
  }

  // Reads until text shows, or false once the door has gone or the time
  // is up.
  static bool Await(const std::string& text)
  {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs(5000));
    while (ScreenText().find(text) == std::string::npos) {
      if (!ProgramRunning() || std::chrono::steady_clock::now() >= end) {
        PumpOutput(0);
        return ScreenText().find(text) != std::string::npos;
      }
      ReadOutput(10);
    }
    return true;
  }

  // A caller's visit: the name, a game won on its first hand, then the
  // line hangs up, so the door records the game as quit. Stops quietly
  // wherever the door went away.
  void Visit(int win)
  {
    if (Await("Enter Name:") && KeysWhenIdle(kPlayer + kEnter) && Await(" Main Menu ") &&
        KeysWhenIdle(kEnter) && KeysWhenIdle(DrawKeys(win)) && WaitIdle())
      SignalProgram(SIGHUP);
    WaitForExit(TimeoutMs(5000));
  }

  // The next start, untraced: it finishes what the last one left, imports
  // and sends; the caller leaves at the menu.
  void NextStart()
  {
    ASSERT_TRUE(Start({"-L"}));
    AnswerName("Next");
    ExitFromMenu();
    StopProgram();
  }

  // The calls of the traced run, in order.
  std::vector<std::string> TracedCalls()
  {
    std::vector<std::string> calls;
    std::istringstream in(ReadFile(Trace));
    // "PID call(arguments) = result", the pid there as every process is traced.
    static const std::regex call(R"(^[0-9]+ +([a-z0-9_]+\(.*))");
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (std::regex_search(line, m, call))
        calls.push_back(m[1]);
    }
    return calls;
  }

  // The names of the packets holding name's result, waiting or sent.
  std::set<std::string> LeaguePackets(const std::string& name)
  {
    std::set<std::string> found;
    for (const fs::path& dir : {Home / "out", Hub})
      for (const auto& e : fs::directory_iterator(dir))
        if (Base64Decode(ReadFile(e.path())).find("^" + name + "^") != std::string::npos)
          found.insert(e.path().filename().string());
    return found;
  }
};

TEST_P(Faults, EveryResultOnceThroughKillsAndIoErrors)
{
  if (Shell("strace -V >/dev/null 2>&1 && echo yes") != "yes\n")
    GTEST_SKIP() << "strace is not installed (scripts/deps.sh test installs it)";
  int win = FirstWin();

  // A run without faults counts the calls the steps are made of.
  Reset();
  ASSERT_TRUE(StartTraced({"", 0, false}));
  Visit(win);
  StopProgram();
  std::vector<std::string> clean = TracedCalls();
  if (clean.empty())
    GTEST_SKIP() << "strace traced no call of the door here (" << TestEmulator()
                 << "): ptrace is not allowed, or the emulator's calls are not the door's";
  ASSERT_EQ(RowsNamed(ReadScores(ScoreFile()), kPlayer), 1) << "the run without faults";
  std::map<std::string, int> made;
  for (const std::string& line : clean)
    made[line.substr(0, line.find('('))]++;

  // The one table of steps: a kill before every such call, EIO from every
  // flush, rename, positioned write and truncation.
  std::vector<TStep> steps;
  for (const std::string& call : kKillCalls)
    for (int n = 1; n <= made[call]; n++) {
      steps.push_back({call, n, true});
      if (kEioCalls.count(call))
        steps.push_back({call, n, false});
    }
  ASSERT_GE(steps.size(), 20u) << "the import and the game end change files in these calls";

  // Under an emulator a run is several times slower: every third step,
  // spread over every call, keeps the run to tens of seconds (the native
  // and x86 builds, the same code, take every step).
  const size_t stride = UnderEmulator() ? 3 : 1;
  for (size_t i = 0; i < steps.size(); i += stride) {
    const TStep& step = steps[i];
    SCOPED_TRACE(step.Call + " #" + std::to_string(step.Ordinal) +
                 (step.Kill ? ": killed before it" : ": EIO"));
    Reset();
    ASSERT_TRUE(StartTraced(step));
    Visit(win);
    StopProgram();
    // The result is durable once its record is renamed into place.
    bool durable = false;
    for (const std::string& line : TracedCalls())
      if (line.find(".rec.") != std::string::npos && line.find("rename") == 0 &&
          line.find("= 0") != std::string::npos)
        durable = true;

    NextStart();
    if (HasFatalFailure())
      return;
    // The guide's recovery: the logged packet line, as a record beside
    // the table.
    std::string log = ReadFile(Home / "brennick.log");
    size_t at = log.find("its packet line: ");
    bool recovered = at != std::string::npos;
    if (recovered) {
      at += strlen("its packet line: ");
      WriteFile(Home / "brennick-recovered.rec", log.substr(at, log.find('\n', at) - at) + "\n");
      NextStart();
      if (HasFatalFailure())
        return;
    }

    std::vector<TScoreRow> rows = ReadScores(ScoreFile());
    ASSERT_EQ(rows.size(), 10u) << "a whole table";
    int want = durable || recovered ? 1 : 0;
    EXPECT_EQ(RowsNamed(rows, kPlayer), want) << log;
    EXPECT_EQ(LeaguePackets(kPlayer).size(), static_cast<size_t>(want)) << log;
    EXPECT_EQ(RowsNamed(rows, kPeer), 1) << "the peer's packet, ranked once\n" << log;
    EXPECT_TRUE(LeaguePackets(kPeer).empty()) << "an imported result is not sent on";
    for (const auto& e : fs::directory_iterator(Home)) {
      std::string name = e.path().filename().string();
      EXPECT_FALSE(name.ends_with(".tmp") || name.ends_with(".rec") || name.ends_with(".out") ||
                   name == "brennick.jnl")
          << "left behind: " << name;
    }
    EXPECT_TRUE(fs::is_empty(Home / "in")) << "the peer's packet or its claim left";
  }
}

// One character set is enough: the faults are in the files.
INSTANTIATE_TEST_SUITE_P(Charsets, Faults, ::testing::Values(false), CharsetName);

}  // namespace
