// Doors that end their games at the same moment: every result ranked once
// in few commits, each door's lock calls bounded, and a door whose result
// another ranked while it waited commits nothing itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "scores/testing/test_support.h"

namespace {

class GameEnd : public TempHome {};

int TableReplaced = 0;

void CountReplaced()
{
  TableReplaced++;
}

// What a door sends back once its game end is over.
struct TDoorReport {
  int64_t Calls;
  int Replaced;
  int Rank;
};

// A door in a child: waits for the go pipe (go[0]) to close, ends a game
// with name and cash, and reports.
pid_t StartDoor(const int* go, int back, const std::string& name, int32_t cash)
{
  pid_t pid = fork();
  if (pid != 0)
    return pid;
  if (go)
    close(go[1]);
  char byte;
  if (go && read(go[0], &byte, 1) < 0)
    _exit(2);
  TableReplaced = 0;
  SetScoreTableHook(CountReplaced);
  ScoreLockCalls = 0;
  TDoorReport report{};
  int code = QuitCode([&] { RecordResult(Rec(name, cash), &report.Rank); });
  report.Calls = ScoreLockCalls;
  report.Replaced = TableReplaced;
  _exit(code == -1 && write(back, &report, sizeof report) == sizeof report ? 0 : 3);
}

std::vector<TDoorReport> Reports(int back, const std::vector<pid_t>& doors)
{
  std::vector<TDoorReport> reports;
  TDoorReport report;
  while (read(back, &report, sizeof report) == sizeof report)
    reports.push_back(report);
  for (pid_t pid : doors) {
    int status = 0;
    EXPECT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  return reports;
}

TEST_F(GameEnd, DoorsEndingTogetherRankEachResultOnce)
{
  int64_t alone = 0;
  for (int doors : {1, 12, 40}) {
    SCOPED_TRACE(std::to_string(doors) + " doors");
    HomeDir = Home + std::to_string(doors) + "/";
    std::filesystem::create_directory(HomeDir);
    CreateScoreFile();
    int go[2], back[2];
    ASSERT_EQ(0, pipe(go));
    ASSERT_EQ(0, pipe(back));
    std::vector<pid_t> started;
    for (int d = 0; d < doors; d++) {
      pid_t pid = StartDoor(go, back[1], "D" + std::to_string(d), 1000 + d);
      ASSERT_GE(pid, 0);
      started.push_back(pid);
    }
    close(go[0]);
    close(back[1]);
    close(go[1]);  // every door goes at once
    std::vector<TDoorReport> reports = Reports(back[0], started);
    close(back[0]);
    ASSERT_EQ(static_cast<size_t>(doors), reports.size());

    std::vector<int64_t> calls;
    int commits = 0;
    for (const TDoorReport& r : reports) {
      calls.push_back(r.Calls);
      commits += r.Replaced;
    }
    std::sort(calls.begin(), calls.end());
    if (doors == 1)
      alone = calls[0];
    EXPECT_LE(calls[calls.size() / 2], alone + 1) << "median lock calls";
    EXPECT_LE(calls.back(), alone + 3) << "most lock calls";
    EXPECT_GE(commits, 1);
    EXPECT_LE(commits, doors);

    TScoreRecord table[kScoreRanks];
    ReadScoreTable(table);
    for (int r = 0; r < kScoreRanks && r < doors; r++)
      EXPECT_EQ("D" + std::to_string(doors - 1 - r), table[r].Name) << "rank " << r + 1;
    TRememberedIds ids;
    ASSERT_TRUE(LoadRememberedIds(IdsFilePath(), ids));
    EXPECT_EQ(static_cast<size_t>(doors), ids.Entries.size()) << "each id remembered once";
    EXPECT_EQ(static_cast<size_t>(doors), ids.Set.size());
    EXPECT_TRUE(ListResultFiles(false).empty());
    EXPECT_TRUE(ListResultFiles(true).empty());
    EXPECT_FALSE(Exists(JournalPath()));
  }
}

// A door that waits while another ranks its result: the table's lock held
// by that other from the start, or only the turn to commit (the door may
// then find its result ranked on either lock). Either way it makes no
// commit of its own.
TEST_F(GameEnd, ResultRankedByAnotherWhileWaiting)
{
  for (bool holdTable : {true, false}) {
    SCOPED_TRACE(holdTable ? "the table's lock held" : "the turn held");
    HomeDir = Home + (holdTable ? "table/" : "turn/");
    std::filesystem::create_directory(HomeDir);
    CreateScoreFile();
    int go[2], back[2];
    ASSERT_EQ(0, pipe(go));
    ASSERT_EQ(0, pipe(back));
    pid_t door = StartDoor(go, back[1], "Waiter", 5000);
    ASSERT_GE(door, 0);
    close(go[0]);
    close(back[1]);
    int turn = open(TurnLockPath().c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(turn, 0);
    ASSERT_EQ(0, flock(turn, LOCK_EX));
    std::string why;
    if (holdTable) {
      ASSERT_TRUE(LockScoreTable(why)) << why;
    }
    close(go[1]);
    // Its record in place: the door waits on a lock now or soon.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ListResultFiles(false).empty() && std::chrono::steady_clock::now() < end)
      sched_yield();
    ASSERT_FALSE(ListResultFiles(false).empty());
    RecoverResults();  // ranks it, under the table's lock
    close(turn);
    std::vector<TDoorReport> reports = Reports(back[0], {door});
    close(back[0]);
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(0, reports[0].Replaced) << "the door committed nothing";
    EXPECT_EQ(1, reports[0].Rank);
    if (holdTable) {
      EXPECT_EQ(1, reports[0].Calls) << "one shared wait, then on";
    } else {
      EXPECT_TRUE(reports[0].Calls == 1 || reports[0].Calls == 4) << reports[0].Calls;
    }
    TScoreRecord table[kScoreRanks];
    ReadScoreTable(table);
    EXPECT_EQ("Waiter", table[0].Name);
    EXPECT_NE("Waiter", table[1].Name);
  }
}

}  // namespace
