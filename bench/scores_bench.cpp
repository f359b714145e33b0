// The score table at scale: an import of many packets, and many doors
// ending their games at once. Prints one table of figures (README,
// "Benchmark") and checks what it measured: every result ranked once.
//
//   build/native/bench/scores_bench [--dir PATH] [--doors N]
//
// --doors N runs the one row of N doors alone (for strace and perf).
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/home.h"
#include "base/log.h"
#include "base/strutil.h"
#include "base/testing/tempdir.h"
#include "scores/config.h"
#include "scores/ibbs.h"
#include "scores/ibbs_import.h"
#include "scores/packet.h"
#include "scores/scores.h"
#include "scores/spool.h"

namespace {

// Raised through the hook set in main. A forked door raises its own copy, so only the import rows
// report it.
int TableReplaced = 0;

void CountReplaced()
{
  TableReplaced++;
}

double MsSince(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

[[noreturn]] void Fail(const std::string& why)
{
  std::fprintf(stderr, "scores_bench: %s\n", why.c_str());
  std::exit(1);
}

// A fresh installation in dir: a placeholder table, an empty in/.
void FreshHome(const std::string& dir)
{
  // dir is wiped, and must end in a slash because names are put straight after it.
  std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "in'";
  if (std::system(cmd.c_str()) != 0)
    Fail("cannot make " + dir);
  HomeDir = dir;
  IncomingDir = dir + "in/";
  OutgoingDir = dir + "out/";
  IbbsEnabled = false;
  DownloadCommand = "";
  PacketSettleMs = 0;
  CreateScoreFile();
}

struct TImportRow {
  const char* What;
  int Packets;
  int CashFrom;  // the packets' cash, counting up; 1: below every entry
  double Ms = 0;
  int Replaced = 0;
};

// Only ImportScores is timed; the packets are written before the clock starts. Cash counts up with
// the packet number, so 1000 packets from 1000 end with P999 at 1999, which must then stand at
// rank 1. With CashFrom 1 every packet has cash 1 and that check is skipped.
void RunImport(const std::string& dir, TImportRow& row)
{
  FreshHome(dir);
  for (int i = 0; i < row.Packets; i++) {
    TScoreRecord r;
    r.Name = "P" + std::to_string(i);
    r.Cash = row.CashFrom == 1 ? 1 : row.CashFrom + i;
    r.Date = "25-12-26";
    r.Bbs = "Far Board";
    std::string id = "bench" + std::to_string(i);
    WriteFile(dir + "in/" + PacketName(r.Bbs, id, ".ibs"), PacketLine(r, id) + "\n");
  }
  // Reset after FreshHome, so that only replacements during the import count.
  TableReplaced = 0;
  auto start = std::chrono::steady_clock::now();
  ImportScores();
  row.Ms = MsSince(start);
  row.Replaced = TableReplaced;
  if (!ListDirectory(dir + "in/").empty())
    Fail("packets left after the import");
  TScoreRecord table[kScoreRanks];
  ReadScoreTable(table);
  if (row.CashFrom > 1 && table[0].Name != "P" + std::to_string(row.Packets - 1))
    Fail("the best imported result is not at rank 1");
}

struct TDoorsRow {
  int Doors;
  double CallsMedian = 0;
  int64_t CallsMax = 0;
  double WaitP90Ms = 0, WaitMaxMs = 0, EndP90Ms = 0, HeldP90Ms = 0, HeldMaxMs = 0;
};

// Each door: lock calls, lock wait (ns) and the whole game end (ns).
struct TDoorFigures {
  // Goes through the pipe as raw bytes: 32 in one write, below the size POSIX keeps whole, so
  // figures of doors that end together do not mix.
  int64_t Calls, WaitNs, EndNs, HeldNs;
};

// Forks all the doors first and holds them at the go pipe, so that they compete for the lock
// together; each sends its figures through back.
void RunDoors(const std::string& dir, TDoorsRow& row)
{
  FreshHome(dir);
  int go[2], back[2];
  if (pipe(go) != 0 || pipe(back) != 0)
    Fail("pipe");
  std::vector<pid_t> doors;
  for (int d = 0; d < row.Doors; d++) {
    pid_t pid = fork();
    if (pid < 0)
      Fail("fork");
    if (pid == 0) {
      // read sees the end of the pipe only when no process holds the write end. A door that kept
      // its copy would block itself and the others for ever.
      close(go[1]);
      char byte;
      if (read(go[0], &byte, 1) < 0)
        _exit(2);
      TScoreRecord r;
      r.Name = "D" + std::to_string(d);
      r.Cash = 1000 + d;
      r.Date = "25-12-26";
      r.Bbs = "Local";
      // The fork copied the counters, so each door clears its own before the one game it measures.
      ScoreLockCalls = 0;
      ScoreLockWaitNs = 0;
      ScoreLockHeldNs = 0;
      auto start = std::chrono::steady_clock::now();
      RecordResult(r);
      TDoorFigures f = {ScoreLockCalls, ScoreLockWaitNs, static_cast<int64_t>(MsSince(start) * 1e6),
                        ScoreLockHeldNs};
      // _exit skips the exit handlers and the flush of stdio buffers copied from the parent, which
      // could print earlier rows again. A short write gives status 3, a failed read at the start
      // 2.
      _exit(write(back[1], &f, sizeof f) == sizeof f ? 0 : 3);
    }
    doors.push_back(pid);
  }
  close(go[0]);
  // The read loop below ends only when no write end of back is open: the parent's closes here, the
  // doors' as they exit.
  close(back[1]);
  // Every door waits on the pipe: closing it lets them all go at once.
  close(go[1]);
  std::vector<TDoorFigures> figures;
  TDoorFigures f;
  // Read before waiting for the doors: the pipe is emptied as it fills, so no door hangs in write
  // while the parent sits in waitpid.
  while (read(back[0], &f, sizeof f) == sizeof f)
    figures.push_back(f);
  close(back[0]);
  for (pid_t pid : doors) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      Fail("a door did not end its game: status " + std::to_string(status));
  }
  if (static_cast<int>(figures.size()) != row.Doors)
    Fail("a door sent no figures");
  std::vector<int64_t> calls, waits, ends, held;
  for (const TDoorFigures& x : figures) {
    calls.push_back(x.Calls);
    waits.push_back(x.WaitNs);
    ends.push_back(x.EndNs);
    held.push_back(x.HeldNs);
  }
  // Each column is sorted by itself, so the figures of one row can come from different doors.
  std::sort(held.begin(), held.end());
  std::sort(calls.begin(), calls.end());
  std::sort(waits.begin(), waits.end());
  std::sort(ends.begin(), ends.end());
  // The 90th percentile by rank, rounded up: index 0 for 1 door, 8 for 10, 26 for 30, 89 for 100.
  // n is at least 1 because main accepts no smaller count.
  size_t n = calls.size(), p90 = (n * 9 + 9) / 10 - 1;
  row.CallsMedian = n % 2 ? calls[n / 2] : (calls[n / 2 - 1] + calls[n / 2]) / 2.0;
  row.CallsMax = calls.back();
  row.WaitP90Ms = waits[p90] / 1e6;
  row.WaitMaxMs = waits.back() / 1e6;
  row.EndP90Ms = ends[p90] / 1e6;
  row.HeldP90Ms = held[p90] / 1e6;
  row.HeldMaxMs = held.back() / 1e6;
  // Every result ranked once: the best ten doors hold the table.
  TScoreRecord table[kScoreRanks];
  ReadScoreTable(table);
  // Door d has cash 1000 + d, so 100 doors must leave 1099, 1098 and so on down; a result ranked
  // twice would push the next one off its place. With fewer doors than ranks, only the first
  // places are checked.
  for (int r = 0; r < kScoreRanks && r < row.Doors; r++)
    if (table[r].Cash != 1000 + row.Doors - 1 - r)
      Fail("the table does not hold the best results once each");
  if (!ListResultFiles(false).empty())
    Fail("a result left unranked");
}

}  // namespace

int main(int argc, char** argv)
{
  std::string dir;
  int onlyDoors = 0;
  // atoi gives 0 for text that is no number, so such a door count ends in the usage message too.
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc)
      dir = argv[++i];
    else if (std::strcmp(argv[i], "--doors") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0)
      onlyDoors = std::atoi(argv[++i]);
    else
      Fail("usage: scores_bench [--dir PATH] [--doors N]");
  }
  TTempDir temp("brennick-scores-bench");
  if (dir.empty())
    dir = temp.Path.string();
  // FreshHome wipes its directory, so the bench works in home/ below the given path and leaves the
  // rest of it alone.
  dir = AddSlash(dir) + "home/";
  LogOpen("");
  SetScoreTableHook(CountReplaced);

  TImportRow imports[] = {
      {"import, each packet ranked", 1000, 1000},
      {"import, each packet ranked", 10000, 1000},
      {"import, each packet ranked", 600, 1000},
      {"import, none ranks", 300, 1},
  };
  if (onlyDoors == 0)
    std::printf("%-28s %8s %10s %12s %15s\n", "", "packets", "ms", "ms a packet", "table replaced");
  for (TImportRow& row : imports) {
    if (onlyDoors > 0)
      break;
    RunImport(dir, row);
    std::printf("%-28s %8d %10.1f %12.4f %15d\n", row.What, row.Packets, row.Ms,
                row.Ms / row.Packets, row.Replaced);
  }
  std::printf("%s%-28s %8s %18s %14s %12s %14s %12s %12s\n", onlyDoors ? "" : "\n",
              "doors ending at once", "doors", "lock calls med/max", "lock wait p90", "wait max",
              "game end p90", "held p90", "held max");
  std::vector<int> rows = {1, 10, 30, 50, 100};
  if (onlyDoors > 0)
    rows = {onlyDoors};
  for (int doors : rows) {
    TDoorsRow row{doors};
    RunDoors(dir, row);
    std::printf("%-28s %8d %13.1f / %2lld %11.2f ms %9.2f ms %11.2f ms %9.2f ms %9.2f ms\n", "",
                doors, row.CallsMedian, static_cast<long long>(row.CallsMax), row.WaitP90Ms,
                row.WaitMaxMs, row.EndP90Ms, row.HeldP90Ms, row.HeldMaxMs);
  }
  return 0;
}
