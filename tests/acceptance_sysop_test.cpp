// Acceptance run, a sysop's day: eight nodes of one installation at once,
// sharing its table, its log and its packet directories. Callers finish
// games, hang up in the middle of one, walk away, run out of the drop
// file's time; two packets wait in in/ (one repeats a line of the other),
// every result leaves through the upload command for a hub, and one
// node's table rewrite finds no room for a new file. At the end of the day
// the table holds exactly what the ranking rule makes of it all, the log
// has a line for every event and result, each with its node, and no
// packet is stranded or ranked twice. Each node's caller runs in a child
// process of its own (the pty runner holds one program per process).
// For one character set, on the limits' short test minute.
#include "tests/acceptance.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "game/play.h"
#include "game/topscore.h"
#include "scores/ibbs.h"
#include "scores/ibbs_import.h"
#include "scores/ids.h"
#include "scores/packet.h"
#include "scores/scores.h"

namespace {

using namespace accept;

enum TCall {
  kFinishes,      // plays to the end and leaves from the menu
  kLineCloses,    // the terminal closes in the middle of a game
  kSighup,        // the BBS sends SIGHUP in the middle of a game
  kWalksAway,     // no key after the draws: the inactivity limit
  kTimeRunsOut,   // one minute left in the drop file, keys until the end
  kNotRanked,     // a result below the whole table, then a Free game quit
  kRewriteFails,  // no new table can be made beside the old one
};

struct TNode {
  int Node;
  const char* Alias;
  TCall Call;
  int Mode;
  std::vector<int32_t> Wins;  // what the planned draws pay, in turn
};

// Every result a cash of its own, and none that the table or the packets
// hold, so the table at the end does not hang on the order of the games.
const TNode kNodes[] = {
    {1, "Annabel", kFinishes, kModeArcade, {300, 100, 50}},
    {2, "Hal", kLineCloses, kModeArcade, {300, 100}},
    {3, "Sid", kSighup, kModeArcade, {300, 50}},
    {4, "Wally", kWalksAway, kModeArcade, {200, 50}},
    {5, "Tim", kTimeRunsOut, kModeArcade, {100, 50}},
    {6, "Nell", kNotRanked, kModeArcade, {50}},
    {7, "Rae", kRewriteFails, kModeArcade, {200, 100}},
    {8, "Ivy", kFinishes, kModeTen, {500}},
};
const int kNodeCount = sizeof kNodes / sizeof kNodes[0];

const char kBbs[] = "Night Owl BBS";

// A seed from `from` whose game can be drawn to the wins in turn, short of
// its end (and, in Arcade, of the first picture); masks receives the holds.
uint32_t PlanWins(int mode, const std::vector<int32_t>& wins, uint32_t from,
                  std::vector<int>& masks)
{
  for (uint32_t seed = from; seed < from + 20000; seed++) {
    masks.clear();
    for (int32_t want : wins) {
      int m = HoldPaying(seed, mode, masks, want);
      if (m < 0)
        break;
      masks.push_back(m);
    }
    if (masks.size() != wins.size())
      continue;
    TGameState g = ReplayGame(seed, mode, masks);
    if (!g.Over && (mode != kModeArcade || g.Score < ImageTarget(0)))
      return seed;
  }
  masks.clear();
  return 0;
}

// The text as a regular expression that matches it alone.
std::string Lit(const std::string& text)
{
  std::string out;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
      out += '\\';
    out += c;
  }
  return out;
}

// What one caller left, written by the child for the parent.
struct TOutcome {
  int Pid = 0;
  int Exit = -1;
  bool Recorded = false;
  TScoreRecord Result;
};

class Sysop : public TDoorTest {
 protected:
  std::string Ini() override
  {
    Hub = Temp.Path / "hub";
    return "[Main]\nInactivity=1\nIBBS=1\nBBS=\"" + std::string(kBbs) +
           "\"\n[IBBS]\nUpload_Command=cp %f " + Hub.string() + "/\nDownload_Command=\n";
  }

  fs::path OutcomeFile(int node) const { return Temp.Path / ("outcome" + std::to_string(node)); }

  // A door32.sys for the node: telnet, the node's caller and the minutes
  // left in the call.
  void WriteDropFile(int node, const std::string& alias, int minutes)
  {
    Work = Temp.Path / ("node" + std::to_string(node));
    fs::create_directories(Work);
    WriteFile(Work / "door32.sys", "2\n5\n38400\nNight Owl 2.0\n" + std::to_string(node) + "\n" +
                                       alias + " Smith\n" + alias + "\n50\n" +
                                       std::to_string(minutes) + "\n1\n" + std::to_string(node) +
                                       "\n");
  }

  // The result is on the Top Scorers screen with its cash; then Enter.
  void ExpectOnTopScorers(const std::string& name, int32_t cash)
  {
    ASSERT_TRUE(WaitForText("Top Scorers", TimeoutMs(5000))) << Shown();
    ASSERT_TRUE(WaitIdle());
    const std::string c = std::to_string(cash);
    bool found = false;
    for (int y = 8; y <= 17; y++)
      found = found || (ScreenRow(y).substr(11, 12) == PadTo(name, 12) &&
                        ScreenRow(y).substr(63, 9) == std::string(9 - c.size(), ' ') + c);
    EXPECT_TRUE(found) << Shown();
    SendKeys(kEnter);
  }

  // One caller's call, in the child process of its node.
  void Call(const TNode& n, TOutcome& out)
  {
    WriteDropFile(n.Node, n.Alias, n.Call == kTimeRunsOut ? 1 : 60);
    std::vector<int> plan;
    Seed = PlanWins(n.Mode, n.Wins, 1000 * n.Node, plan);
    ASSERT_EQ(plan.size(), n.Wins.size()) << "no seed found for the planned draws";
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(Start({"door32.sys"}));
    out.Pid = ProgramPid();
    ExpectMenu();
    if (n.Call == kRewriteFails) {
      // The door makes its new table under a name of its own pid; with a
      // directory there, it can make none. After the menu, so the packets
      // this node may import are ranked as usual.
      ASSERT_TRUE(fs::create_directory(
          Home / (std::string(kScoreFileName) + "." + std::to_string(out.Pid) + ".tmp")));
    }
    BeginGame(n.Mode);
    for (int mask : plan) {
      Draw(mask);
      ExpectTable();
    }
    ASSERT_FALSE(HasFatalFailure());
    out.Recorded = n.Mode != kModeFree;
    switch (n.Call) {
      case kFinishes:
      case kNotRanked:
      case kRewriteFails:
        LoseToTheEnd();
        ASSERT_FALSE(HasFatalFailure());
        out.Result = {n.Alias, Game.Score, DateText(), static_cast<uint8_t>(n.Mode), kBbs};
        if (n.Call != kNotRanked)
          ExpectOnTopScorers(n.Alias, Game.Score);
        if (n.Call == kNotRanked) {
          ExpectMenu();
          ChooseMenu(kModeFree + 1);
          ASSERT_TRUE(WaitForText("H O L D", TimeoutMs(5000))) << Shown();
          ASSERT_TRUE(KeysWhenIdle(kEscape));
          ASSERT_TRUE(KeysWhenIdle("y"));
        }
        ExitFromMenu();
        break;
      case kLineCloses:
      case kSighup:
        out.Result = {n.Alias, Game.Score, DateText(), static_cast<uint8_t>(n.Mode), kBbs};
        if (n.Call == kLineCloses)
          ::Hangup();
        else
          SignalProgram(SIGHUP);
        ASSERT_TRUE(WaitForExit(TimeoutMs(3000))) << "still running after the hangup";
        EXPECT_EQ(ProgramErrors(), "");
        break;
      case kWalksAway: {
        out.Result = {n.Alias, Game.Score, DateText(), static_cast<uint8_t>(n.Mode), kBbs};
        auto lastKey = std::chrono::steady_clock::now();
        ASSERT_TRUE(WaitForExit(MinuteMs + TimeoutMs(15000))) << Shown();
        EXPECT_GE(MsSince(lastKey), MinuteMs - MinuteMs / 60);
        EXPECT_EQ(ScreenRow(1), PadTo("No key for 1 minute: goodbye!"));
        EXPECT_TRUE(TerminalAsAtStart());
        break;
      }
      case kTimeRunsOut:
        out.Result = {n.Alias, Game.Score, DateText(), static_cast<uint8_t>(n.Mode), kBbs};
        for (int i = 0; ProgramRunning() && MsSince(started) < MinuteMs * 5 / 6; i++) {
          SendKeys(i % 2 ? kLeft : kRight);
          PumpOutput(500);
        }
        ASSERT_TRUE(WaitForExit(TimeoutMs(25000))) << Shown();
        EXPECT_GE(MsSince(started), MinuteMs - MinuteMs / 60);
        EXPECT_EQ(ScreenRow(1), PadTo("Your time is up: goodbye!"));
        EXPECT_TRUE(TerminalAsAtStart());
        break;
    }
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(ExitSignal(), 0);
    out.Exit = ExitCode();
  }

  static std::string OutcomeText(const TOutcome& o)
  {
    std::string text = std::to_string(o.Pid) + "\n" + std::to_string(o.Exit) + "\n";
    if (o.Recorded)
      text += o.Result.Name + "\n" + std::to_string(o.Result.Cash) + "\n" + o.Result.Date + "\n" +
              std::to_string(o.Result.Mode) + "\n";
    return text;
  }

  TOutcome ReadOutcome(int node) const
  {
    TOutcome o;
    std::istringstream in(ReadFile(OutcomeFile(node)));
    std::string pid, exit, cash, mode;
    if (!std::getline(in, pid) || !std::getline(in, exit))
      return o;
    o.Pid = std::stoi(pid);
    o.Exit = std::stoi(exit);
    if (std::getline(in, o.Result.Name) && std::getline(in, cash) &&
        std::getline(in, o.Result.Date) && std::getline(in, mode)) {
      o.Recorded = true;
      o.Result.Cash = std::stoi(cash);
      o.Result.Mode = static_cast<uint8_t>(std::stoi(mode));
      o.Result.Bbs = kBbs;
    }
    return o;
  }

  // Every caller of the day at once, each in a child process; waits for
  // them all (a child that outstays the day is ended).
  void RunTheDay()
  {
    std::vector<pid_t> children;
    for (const TNode& n : kNodes) {
      // What is buffered goes out once, not once more from every child.
      fflush(stdout);
      fflush(stderr);
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        TOutcome out;
        {
          SCOPED_TRACE(std::string("node ") + std::to_string(n.Node) + ", " + n.Alias);
          Call(n, out);
        }
        StopProgram();
        WriteFile(OutcomeFile(n.Node), OutcomeText(out));
        fflush(stdout);
        fflush(stderr);
        _exit(HasFailure() ? 1 : 0);
      }
      children.push_back(pid);
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs(100000));
    for (size_t i = 0; i < children.size(); i++) {
      int status = 0;
      pid_t got = 0;
      while ((got = waitpid(children[i], &status, WNOHANG)) == 0 &&
             std::chrono::steady_clock::now() < end)
        usleep(50 * 1000);
      if (got == 0) {
        ADD_FAILURE() << "node " << kNodes[i].Node << " outstayed the day";
        kill(children[i], SIGKILL);
        waitpid(children[i], &status, 0);
      }
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "the caller of node " << kNodes[i].Node << " found faults (above)";
    }
  }

  fs::path Hub;
};

const char kStartEvent[] = "start: door32\\.sys door32\\.sys, terminal 80x25, cp437";
const char kLeaveEvent[] = "exit: the caller left the door";

// The log's lines of a call, as patterns, but for the packets' sending
// and importing: a rank in parentheses for a result that stands in the
// table at the end.
std::vector<std::string> CallEvents(const TNode& n, const TScoreRecord& r, bool inTable,
                                    const std::string& tablePath)
{
  (void)tablePath;
  const std::string game = Lit(ModeName(r.Mode) + ", cash " + std::to_string(r.Cash) + ", ") +
                           (inTable ? "rank (\\d+)" : "not ranked");
  switch (n.Call) {
    case kFinishes: return {kStartEvent, "game end: " + game, kLeaveEvent};
    case kLineCloses:
    case kSighup:
      // Closing the terminal hangs the line up: the kernel's SIGHUP may
      // come before the door reads the end of it.
      return {kStartEvent,
              n.Call == kSighup ? "hangup: SIGHUP" : "hangup: (?:the line closed|SIGHUP)",
              "game quit at hangup: " + game};
    case kWalksAway:
      return {kStartEvent, "inactivity: no key for 1 minute",
              "game quit at the inactivity limit: " + game};
    case kTimeRunsOut:
      return {kStartEvent, "time limit: the call's time is up",
              "game quit at the time limit: " + game};
    case kNotRanked:
      return {kStartEvent, "game end: " + game, "game quit: Free, cash 0, not recorded",
              kLeaveEvent};
    case kRewriteFails:
      // The commit is made; the table waits for the next door to take the
      // lock, which carries it out.
      return {kStartEvent,
              "warning: commit made but not yet carried out \\(brennick\\.dat\\.\\d+\\.tmp: "
              "Is a directory\\): .*",
              "game end: " + game, kLeaveEvent};
  }
  return {};
}

std::string PacketText(const std::vector<std::string>& lines)
{
  std::string text;
  for (const std::string& line : lines)
    text += EncodeBase64(line) + "\n";
  return text;
}

TEST_P(Sysop, EightNodesAtOnce)
{
  const auto dayStarted = std::chrono::steady_clock::now();
  MinuteMs = LimitTestMinuteMs();
  for (const char* dir : {"in", "out"})
    fs::create_directories(Home / dir);
  fs::create_directories(Hub);

  // The table as the day finds it, packed by the door's own code.
  TScoreRecord table[kScoreRanks];
  const int32_t kStanding[kScoreRanks] = {5000, 140, 120, 110, 95, 85, 75, 68, 64, 60};
  for (int r = 0; r < kScoreRanks; r++)
    table[r] = {r == 0 ? "Sysop" : "Early " + std::string(1, static_cast<char>('A' + r)),
                kStanding[r], "1-12-26", static_cast<uint8_t>(r % 3), r == 0 ? kBbs : "Local"};
  std::string bytes(kScoreRanks * kScoreRecordSize, '\0');
  for (int r = 0; r < kScoreRanks; r++)
    PackScoreRecord(table[r], reinterpret_cast<uint8_t*>(bytes.data()) + r * kScoreRecordSize);
  WriteFile(ScoreFile(), bytes);

  // Two packets from the hub, the second repeating a line of the first.
  const TScoreRecord peers[3] = {{"Frank", 4100, "20-12-26", kModeTen, "Hub BBS"},
                                 {"Gina", 230, "21-12-26", kModeArcade, "Far Away BBS"},
                                 {"Otto", 66, "21-12-26", kModeArcade, "Far Away BBS"}};
  const std::string ids[3] = {NewPacketId(), NewPacketId(), NewPacketId()};
  WriteFile(Home / "in/zolta-100.ibs",
            PacketText({RecordLine(peers[0], ids[0]), RecordLine(peers[1], ids[1])}));
  WriteFile(Home / "in/zolta-101.ibs",
            PacketText({RecordLine(peers[0], ids[0]), RecordLine(peers[2], ids[2])}));
  for (const auto& e : fs::directory_iterator(Home / "in"))
    fs::last_write_time(e.path(), fs::file_time_type::clock::now() - std::chrono::minutes(1));

  RunTheDay();
  ASSERT_FALSE(HasFatalFailure());
  std::map<int, TOutcome> outcomes;
  for (const TNode& n : kNodes) {
    outcomes[n.Node] = ReadOutcome(n.Node);
    EXPECT_EQ(outcomes[n.Node].Exit, 0) << "node " << n.Node;
    ASSERT_GT(outcomes[n.Node].Pid, 0) << "node " << n.Node;
  }
  const int dayMs = MsSince(dayStarted);

  // The evening's first caller on node 1 finds what the callers who left
  // could not send, and sends it.
  WriteDropFile(1, "Annabel", 60);
  ASSERT_TRUE(Start({"door32.sys"}));
  const int eveningPid = ProgramPid();
  ExpectMenu();
  ExitFromMenu();
  StopProgram();

  // ---- The table: every result and every packet's record, ranked once.
  std::set<int32_t> cashes;
  size_t entries = 0;
  auto count = [&](int32_t cash) {
    cashes.insert(cash);
    entries++;
  };
  for (const TScoreRecord& r : table)
    count(r.Cash);
  for (const TScoreRecord& r : peers) {
    count(r.Cash);
    RankScore(table, r);
  }
  std::vector<TScoreRecord> results;
  for (const TNode& n : kNodes)
    if (outcomes[n.Node].Recorded) {
      results.push_back(outcomes[n.Node].Result);
      count(outcomes[n.Node].Result.Cash);
      RankScore(table, outcomes[n.Node].Result);
    }
  ASSERT_EQ(cashes.size(), entries) << "two entries of one cash: the end hangs on the order";
  const std::vector<TScoreRow> after = ReadScores(ScoreFile());
  ASSERT_EQ(after.size(), 10u) << "not a whole score table";
  for (int r = 0; r < kScoreRanks; r++) {
    SCOPED_TRACE("rank " + std::to_string(r + 1));
    EXPECT_EQ(after[r].Name, table[r].Name);
    EXPECT_EQ(after[r].Cash, table[r].Cash);
    EXPECT_EQ(after[r].Date, table[r].Date);
    EXPECT_EQ(after[r].Mode, static_cast<int>(table[r].Mode));
    EXPECT_EQ(after[r].Bbs, table[r].Bbs);
  }
  auto finalRank = [&](const TScoreRecord& r) {
    for (int i = 0; i < kScoreRanks; i++)
      if (table[i].Name == r.Name && table[i].Cash == r.Cash)
        return i + 1;
    return 0;
  };

  // ---- The log: each call's lines in order, with its node, pid and
  // caller; the packets' comings and goings counted over the day.
  std::map<int, std::vector<TLogLine>> byPid;
  for (const TLogLine& l : ReadLog(Home / "brennick.log"))
    byPid[l.Pid].push_back(l);
  std::vector<std::string> exported, sent;
  int imports = 0, ranked = 0, skipped = 0;
  std::set<std::string> imported;
  const std::regex importLine(
      R"(packet (\S+) imported: (\d+) records ranked \((\d+) entered the table\), (\d+) skipped as ranked before)");
  const std::regex sentLine(R"(packet (\S+) sent)");
  const std::regex exportLine(R"(packet (zolta-\S+\.ibs) exported: .*)");
  const std::regex carriedOutLine(R"(brennick\.jnl: an unfinished commit was carried out)");
  int carriedOut = 0;
  const std::regex waitingLine(R"(packets waiting in .*: \d+)");
  const std::regex notSentLine(R"(warning: packet \S+ not sent: ended: the call ended)");

  auto expectCall = [&](int node, const std::string& alias, int pid, TCall call,
                        const std::vector<std::string>& want, const TScoreRecord* result) {
    SCOPED_TRACE("node " + std::to_string(node) + ", " + alias);
    std::vector<std::string> got;
    for (const TLogLine& l : byPid[pid]) {
      EXPECT_EQ(l.Node, node) << l.Event;
      EXPECT_EQ(l.Caller, alias) << l.Event;
      std::smatch m;
      if (std::regex_match(l.Event, m, importLine)) {
        imports++;
        imported.insert(m[1]);
        ranked += std::stoi(m[2]);
        skipped += std::stoi(m[4]);
      } else if (std::regex_match(l.Event, m, sentLine)) {
        sent.push_back(m[1]);
      } else if (std::regex_match(l.Event, m, exportLine)) {
        // Placed by whichever door ranked it: the one that ended the game
        // or one that ended its own at the same time.
        exported.push_back(m[1]);
      } else if (std::regex_match(l.Event, carriedOutLine)) {
        carriedOut++;
      } else if (std::regex_match(l.Event, waitingLine)) {
      } else if (std::regex_match(l.Event, notSentLine)) {
        EXPECT_TRUE(call == kLineCloses || call == kSighup || call == kWalksAway ||
                    call == kTimeRunsOut)
            << l.Event;
      } else {
        got.push_back(l.Event);
      }
    }
    ASSERT_EQ(got.size(), want.size()) << ::testing::PrintToString(got);
    for (size_t i = 0; i < want.size(); i++) {
      std::smatch m;
      EXPECT_TRUE(std::regex_match(got[i], m, std::regex(want[i]))) << got[i] << "\n  is not\n"
                                                                    << want[i];
      // A result that stands in the table at the end stood at least as
      // high when its game ended.
      if (result && m.size() > 1 && m[1].matched) {
        EXPECT_GE(std::stoi(m[1]), 1) << got[i];
        EXPECT_LE(std::stoi(m[1]), finalRank(*result)) << got[i];
      }
    }
  };

  for (const TNode& n : kNodes) {
    const TScoreRecord& r = outcomes[n.Node].Result;
    if (n.Call == kNotRanked) {
      EXPECT_EQ(finalRank(r), 0) << "below every entry of the table";
    }
    expectCall(n.Node, n.Alias, outcomes[n.Node].Pid, n.Call,
               CallEvents(n, r, finalRank(r) > 0, (fs::canonical(Home) / kScoreFileName).string()),
               &r);
  }
  expectCall(1, "Annabel", eveningPid, kFinishes, {kStartEvent, kLeaveEvent}, nullptr);
  size_t calls = kNodeCount + 1;
  EXPECT_LE(carriedOut, 1) << "the commit the failed rewrite left, carried out once";
  EXPECT_EQ(byPid.size(), calls) << "lines of a process that is no call of the day";

  // Each packet from the hub read once, by whichever node came first; the
  // line it repeats ranked once.
  EXPECT_EQ(imports, 2);
  EXPECT_EQ(imported, (std::set<std::string>{"zolta-100.ibs", "zolta-101.ibs"}));
  EXPECT_EQ(ranked, 3);
  EXPECT_EQ(skipped, 1);
  for (const auto& e : fs::directory_iterator(Home / "in"))
    ADD_FAILURE() << "left in in/: " << e.path().filename();

  // Every result left once: sent from out/ by one node, its packet at the
  // hub under the name it was exported as, holding its record.
  EXPECT_EQ(exported.size(), results.size());
  std::sort(exported.begin(), exported.end());
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, exported) << "each packet sent once";
  for (const auto& e : fs::directory_iterator(Home / "out"))
    ADD_FAILURE() << "stranded in out/: " << e.path().filename();
  std::vector<std::string> atHub, carried, want, packetIds(ids, ids + 3);
  for (const auto& e : fs::directory_iterator(Hub)) {
    atHub.push_back(e.path().filename().string());
    std::string line = Base64Decode(ReadFile(e.path()));
    carried.push_back(line.substr(0, line.rfind(';') + 1));
    packetIds.push_back(line.substr(carried.back().size()));
    EXPECT_EQ(line.size(), carried.back().size() + 16) << "a packet id after the mode: " << line;
  }
  std::sort(atHub.begin(), atHub.end());
  EXPECT_EQ(atHub, exported);
  for (const TScoreRecord& r : results)
    want.push_back(RecordLine(r));
  std::sort(carried.begin(), carried.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(carried, want);
  // Every id this board ranked or sent remembered once.
  std::vector<std::string> remembered;
  std::istringstream idsFile(ReadFile(Home / kIdsFileName));
  for (std::string line; std::getline(idsFile, line);)
    remembered.push_back(line.substr(0, line.find(' ')));
  std::sort(remembered.begin(), remembered.end());
  std::sort(packetIds.begin(), packetIds.end());
  EXPECT_EQ(remembered, packetIds);

  // No new table left behind, but the directory in the way of one.
  for (const auto& e : fs::directory_iterator(Home)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(std::string(kScoreFileName) + ".") && name.ends_with(".tmp")) {
      EXPECT_TRUE(e.is_directory()) << "a new table left behind: " << name;
    }
  }
  RecordProperty("day_ms", dayMs);
}

INSTANTIATE_TEST_SUITE_P(Charsets, Sysop, ::testing::Values(false), CharsetName);

}  // namespace
