#include "scores/scores.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <algorithm>
#include <vector>

#include "base/random.h"
#include "base/strutil.h"
#include "scores/testing/test_support.h"

namespace {

void ExpectSame(const TScoreRecord& want, const TScoreRecord& got, int rank)
{
  EXPECT_EQ(want.Name, got.Name) << "rank " << rank;
  EXPECT_EQ(want.Cash, got.Cash) << "rank " << rank;
  EXPECT_EQ(want.Date, got.Date) << "rank " << rank;
  EXPECT_EQ(want.Mode, got.Mode) << "rank " << rank;
  EXPECT_EQ(want.Bbs, got.Bbs) << "rank " << rank;
}

// The records the committed fixtures were made from (make-fixtures.py).
std::vector<TScoreRecord> FixtureRecords()
{
  return {
      Rec("Bob", 1234567890, 0, "Cape Rock BBS", "5-3-25"),
      Rec("Maximilian Archibald Worthings", 5000, 2, "The Forty Character Board Name Right Her",
          "21-12-24"),
      Rec("Zed", 1500, 2, "Local", "1-1-00"),
      Rec("Bob", 1500, 0, "Local", "28-2-25"),
      Rec("|12Pipe", 700, 0, "Local", "3-4-25"),
      Rec("Ctl\x1b[2J", 500, 2, "Local", "3-4-25"),
      Rec("Mode9", 300, 9, "Odd", "9-9-99"),
      Rec("Cp437 \x82t\xe9", 200, 0, "\xc9\xcd\xbb", "1-2-03"),
      Rec("Empty", 100, 0, "Local", "5-3-25"),
      Rec("Neg", -5, 0, "Local", "5-3-25"),
  };
}

std::vector<int32_t> CashOf(const TScoreRecord* table)
{
  std::vector<int32_t> cash;
  for (int r = 0; r < kScoreRanks; r++)
    cash.push_back(table[r].Cash);
  return cash;
}

TEST(DateText, DayMonthAndTwoDigitYear)
{
  struct {
    int Day, Month, Year;
    const char* Want;
  } cases[] = {
      {5, 3, 2025, "5-3-25"},     {21, 12, 2024, "21-12-24"}, {1, 1, 2000, "1-1-00"},
      {31, 10, 2109, "31-10-09"}, {9, 9, 1999, "9-9-99"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.Want, DateText(c.Day, c.Month, c.Year));
  EXPECT_LE(DateText().size(), 8u);
}

// Both builds read and write the committed bytes, so a file made by the
// x86 build is read by the ARM build and the other way round.
TEST(ScoreRecordLayout, MatchesCommittedFixture)
{
  std::string bytes = ReadFile(FixturePath("ranked.dat"));
  ASSERT_EQ(960u, bytes.size());
  std::string noisy = ReadFile(FixturePath("noisy.dat"));
  ASSERT_EQ(960u, noisy.size());
  std::vector<TScoreRecord> want = FixtureRecords();
  for (int r = 0; r < kScoreRanks; r++) {
    const uint8_t* at = reinterpret_cast<const uint8_t*>(bytes.data()) + r * kScoreRecordSize;
    ExpectSame(want[r], UnpackScoreRecord(at), r + 1);
    // The bytes that carry no meaning are ignored on reading.
    ExpectSame(
        want[r],
        UnpackScoreRecord(reinterpret_cast<const uint8_t*>(noisy.data()) + r * kScoreRecordSize),
        r + 1);
    uint8_t packed[kScoreRecordSize];
    PackScoreRecord(want[r], packed);
    EXPECT_EQ(0, memcmp(packed, at, kScoreRecordSize)) << "rank " << r + 1;
  }
}

TEST(ScoreRecordLayout, LongTextsAndDamagedLengthsAreCut)
{
  TScoreRecord r = Rec(std::string(35, 'n'), 7, 1, std::string(50, 'b'), std::string(20, 'd'));
  uint8_t packed[kScoreRecordSize];
  PackScoreRecord(r, packed);
  TScoreRecord back = UnpackScoreRecord(packed);
  EXPECT_EQ(std::string(30, 'n'), back.Name);
  EXPECT_EQ(std::string(15, 'd'), back.Date);
  EXPECT_EQ(std::string(40, 'b'), back.Bbs);

  packed[0] = 200;  // a length past the field reads as the whole field
  packed[53] = 255;
  back = UnpackScoreRecord(packed);
  EXPECT_EQ(30u, back.Name.size());
  EXPECT_EQ(40u, back.Bbs.size());
}

// The ranking rule on tables in memory.
TEST(RankScore, GoesAboveTheFirstEntryNotGreater)
{
  struct {
    const char* What;
    std::vector<int32_t> Table;
    int32_t Cash;
    bool Entered;
    std::vector<int32_t> After;
  } cases[] = {
      {"equal to rank 1 goes above it",
       {100, 50, 99, 3, 0, 77, 12, 8, 45, 60},
       100,
       true,
       {100, 100, 50, 99, 3, 0, 77, 12, 8, 45}},
      {"below every entry",
       {900, 800, 700, 600, 500, 400, 300, 200, 150, 120},
       100,
       false,
       {900, 800, 700, 600, 500, 400, 300, 200, 150, 120}},
      {"equal to rank 3, below rank 2",
       {900, 800, 700, 600, 500, 400, 300, 200, 150, 120},
       700,
       true,
       {900, 800, 700, 700, 600, 500, 400, 300, 200, 150}},
      {"full table drops rank 10",
       {900, 800, 700, 600, 500, 400, 300, 200, 150, 120},
       125,
       true,
       {900, 800, 700, 600, 500, 400, 300, 200, 150, 125}},
      {"unsorted placeholders: above the first entry not greater",
       {100, 50, 99, 3, 0, 77, 12, 8, 45, 60},
       60,
       true,
       {100, 60, 50, 99, 3, 0, 77, 12, 8, 45}},
      {"signed comparison",
       {10, 5, 0, -1, -5, -5, -7, -8, -9, -10},
       -6,
       true,
       {10, 5, 0, -1, -5, -5, -6, -7, -8, -9}},
      {"negative below all",
       {10, 5, 0, -1, -5, -5, -7, -8, -9, -10},
       -11,
       false,
       {10, 5, 0, -1, -5, -5, -7, -8, -9, -10}},
  };
  for (const auto& c : cases) {
    TScoreRecord table[kScoreRanks];
    for (int r = 0; r < kScoreRanks; r++)
      table[r] = Rec("old" + std::to_string(r + 1), c.Table[r]);
    EXPECT_EQ(c.Entered, RankScore(table, Rec("new", c.Cash))) << c.What;
    EXPECT_EQ(c.After, CashOf(table)) << c.What;
  }
}

TEST(RankScore, NewestOfEqualResultsRanksHighestAndNamesRepeat)
{
  TScoreRecord table[kScoreRanks];
  for (int r = 0; r < kScoreRanks; r++)
    table[r] = Rec("Empty", 0);
  RankScore(table, Rec("Bob", 500));
  RankScore(table, Rec("Ann", 500));
  RankScore(table, Rec("Bob", 500));
  EXPECT_EQ("Bob", table[0].Name);
  EXPECT_EQ("Ann", table[1].Name);
  EXPECT_EQ("Bob", table[2].Name);
  EXPECT_EQ("Empty", table[3].Name);
}

class ScoreFile : public TempHome {
 protected:
  void Table(TScoreRecord* table) { ReadScoreTable(table); }
  std::string Bytes() { return ReadFile(ScoreFilePath()); }
  void InstallFixture(const std::string& name)
  {
    WriteFile(ScoreFilePath(), ReadFile(FixturePath(name)));
  }
};

TEST_F(ScoreFile, FreshFileHoldsPlaceholders)
{
  Randomize(1);
  CreateScoreFile();
  ASSERT_EQ(960u, Bytes().size());
  TScoreRecord table[kScoreRanks];
  Table(table);
  for (int r = 0; r < kScoreRanks; r++) {
    EXPECT_EQ("Empty", table[r].Name);
    EXPECT_EQ("Local", table[r].Bbs);
    EXPECT_EQ(DateText(), table[r].Date);
    EXPECT_EQ(0, table[r].Mode);
    if (r == 0)
      EXPECT_EQ(100, table[r].Cash);
    else
      EXPECT_TRUE(table[r].Cash >= 0 && table[r].Cash < 100) << table[r].Cash;
  }
  // It replaces a file that is there.
  InstallFixture("ranked.dat");
  CreateScoreFile();
  Table(table);
  EXPECT_EQ("Empty", table[0].Name);
}

// The rank the insert gives is where the result stands in the file: above
// an equal cash, 0 when it did not enter.
TEST_F(ScoreFile, InsertGivesTheRankItWentInAt)
{
  InstallFixture("ranked.dat");
  TScoreRecord before[kScoreRanks];
  Table(before);
  ASSERT_EQ(before[2].Cash, before[3].Cash);  // ranks 3 and 4 hold the same cash
  struct TCase {
    int32_t Cash;
    int Rank;
  } cases[] = {
      {before[0].Cash + 1, 1},
      {before[3].Cash, 3},
      {before[9].Cash - 1, 0},
      {0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Cash);
    InstallFixture("ranked.dat");
    int rank = -1;
    EXPECT_EQ(InsertScore(Rec("Rae", c.Cash), &rank), c.Rank > 0);
    EXPECT_EQ(rank, c.Rank);
    if (c.Rank > 0) {
      TScoreRecord table[kScoreRanks];
      Table(table);
      EXPECT_EQ(table[c.Rank - 1].Name, "Rae");
    }
  }
}

TEST_F(ScoreFile, ZeroCashLeavesFileUntouched)
{
  EXPECT_FALSE(InsertScore(Rec("Bob", 0)));  // not even looked for
  EXPECT_FALSE(Exists(ScoreFilePath()));
  InstallFixture("ranked.dat");
  EXPECT_FALSE(InsertScore(Rec("Bob", 0)));
  EXPECT_EQ(ReadFile(FixturePath("ranked.dat")), Bytes());
}

TEST_F(ScoreFile, InsertRanksAndRewritesTenRecords)
{
  Randomize(1);
  CreateScoreFile();
  EXPECT_TRUE(InsertScore(Rec("Bob", 100, 2, "Cape Rock BBS")));
  TScoreRecord table[kScoreRanks];
  Table(table);
  ExpectSame(Rec("Bob", 100, 2, "Cape Rock BBS"), table[0], 1);
  EXPECT_EQ("Empty", table[1].Name);
  EXPECT_EQ(100, table[1].Cash);

  // Below every entry: false, same ten entries written back.
  InstallFixture("ranked.dat");
  EXPECT_FALSE(InsertScore(Rec("Low", -6)));
  EXPECT_EQ(ReadFile(FixturePath("ranked.dat")), Bytes());

  // Long texts are stored cut to their fields.
  EXPECT_TRUE(InsertScore(Rec(std::string(35, 'N'), 999999, 0, std::string(50, 'B'))));
  Table(table);
  EXPECT_EQ(std::string(30, 'N'), table[1].Name);
  EXPECT_EQ(std::string(40, 'B'), table[1].Bbs);
  EXPECT_EQ("Empty", table[9].Name);  // old rank 9 now last, "Neg" dropped
  EXPECT_EQ(100, table[9].Cash);
  EXPECT_EQ(960u, Bytes().size());
}

TEST_F(ScoreFile, ShortAndLongFiles)
{
  // Three records: the other ranks read as empty entries and are written
  // back as such.
  InstallFixture("short.dat");
  TScoreRecord table[kScoreRanks];
  Table(table);
  EXPECT_EQ("Zed", table[2].Name);
  for (int r = 3; r < kScoreRanks; r++)
    ExpectSame(TScoreRecord(), table[r], r + 1);
  EXPECT_TRUE(InsertScore(Rec("Four", 50)));
  Table(table);
  EXPECT_EQ("Four", table[3].Name);
  EXPECT_EQ(960u, Bytes().size());
  uint8_t empty[kScoreRecordSize];
  PackScoreRecord(TScoreRecord(), empty);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(empty), kScoreRecordSize),
            Bytes().substr(4 * 96, 96));

  // Twelve records and a stray byte: only ten are read, ten are written.
  std::string ranked = ReadFile(FixturePath("ranked.dat"));
  WriteFile(ScoreFilePath(), ranked + ranked.substr(0, 192) + "x");
  EXPECT_FALSE(InsertScore(Rec("Low", -100)));
  EXPECT_EQ(ranked, Bytes());

  // An empty file is ten empty ranks.
  WriteFile(ScoreFilePath(), "");
  EXPECT_TRUE(InsertScore(Rec("First", 1)));
  Table(table);
  EXPECT_EQ("First", table[0].Name);
}

// Reading a table that is not there stops the program; ranking into one
// makes it afresh (rewrite_test.cpp). A torn file stops both.
TEST_F(ScoreFile, VanishedOrTornFileStopsWithRunError)
{
  TScoreRecord table[kScoreRanks];
  EXPECT_EQ(217, QuitCode([&] { ReadScoreTable(table); }));
  std::string ranked = ReadFile(FixturePath("ranked.dat"));
  for (size_t size : {size_t(1), size_t(95), size_t(97), size_t(959)}) {
    WriteFile(ScoreFilePath(), ranked.substr(0, size));
    EXPECT_EQ(217, QuitCode([&] { ReadScoreTable(table); })) << size;
    EXPECT_EQ(217, QuitCode([] { InsertScore(Rec("Bob", 10)); })) << size;
    EXPECT_EQ(size, Bytes().size()) << "a torn file is left as it was";
  }
}

// The owner is checked where the test may give the file away (as root).
TEST_F(ScoreFile, RewriteKeepsOwnerAndModeAndLeavesNoTempFile)
{
  InstallFixture("ranked.dat");
  ASSERT_EQ(0, chmod(ScoreFilePath().c_str(), 0640));
  const bool root = geteuid() == 0;
  const uid_t owner = root ? 4321 : geteuid();
  const gid_t group = root ? 5432 : getegid();
  if (root) {
    ASSERT_EQ(0, chown(ScoreFilePath().c_str(), owner, group));
  }
  EXPECT_TRUE(InsertScore(Rec("Bob", 2000)));
  struct stat info;
  ASSERT_EQ(0, stat(ScoreFilePath().c_str(), &info));
  EXPECT_EQ(0640u, info.st_mode & 07777);
  EXPECT_EQ(owner, info.st_uid);
  EXPECT_EQ(group, info.st_gid);
  int entries = 0;
  DIR* dir = opendir(Home.c_str());
  while (struct dirent* e = readdir(dir))
    if (e->d_name[0] != '.' && std::string(e->d_name) != kLockFileName)
      entries++;
  closedir(dir);
  EXPECT_EQ(1, entries) << "the table and its lock, no temporary file";
}

TEST_F(ScoreFile, BatchRanksAsOneAfterAnother)
{
  InstallFixture("ranked.dat");
  std::vector<TScoreRecord> batch = {Rec("A", 600), Rec("Zero", 0), Rec("B", 600), Rec("C", -100)};
  int entered = 0;
  for (const TScoreRecord& r : batch)
    entered += InsertScore(r);
  EXPECT_EQ(2, entered);
  TScoreRecord table[kScoreRanks];
  Table(table);
  EXPECT_EQ("|12Pipe", table[4].Name);
  EXPECT_EQ("B", table[5].Name);
  EXPECT_EQ("A", table[6].Name);
  EXPECT_EQ(500, table[7].Cash);
}

int32_t CashFor(int writer, int i, int writers)
{
  // Distinct for every writer and step, in no order.
  return 1000 + (i * writers + writer) * 7 % 1000 + 1000 * (i % 3);
}

// Several nodes at once: writers insert distinct results while readers
// show and read the table. Nothing is lost, no reader sees a torn table, and no
// process stops with the error report.
TEST_F(ScoreFile, ConcurrentInsertsKeepTheTenBest)
{
  // A fresh installation: every node makes the file at start-up when it
  // finds none, as the program entry does.
  const int kWriters = 6, kEach = 30, kReaders = 3;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; w++) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int code = QuitCode([&] {
        Randomize(w);
        if (!FileFound(ScoreFilePath()))
          CreateMissingScoreFile();
        for (int i = 0; i < kEach; i++) {
          int32_t cash = CashFor(w, i, kWriters);
          std::string name = "W";
          name += std::to_string(w);
          InsertScore(Rec(name, cash));
        }
      });
      _exit(code == -1 ? 0 : code);
    }
    children.push_back(pid);
  }
  for (int r = 0; r < kReaders; r++) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int bad = 0;
      int code = QuitCode([&] {
        while (!FileFound(ScoreFilePath()))
          sched_yield();
        for (int i = 0; i < 100; i++) {
          TScoreRecord table[kScoreRanks];
          ReadScoreTable(table);
          for (int k = 0; k < kScoreRanks; k++) {
            if (table[k].Name.empty())
              bad++;
            if (k > 0 && table[k].Cash > table[k - 1].Cash && table[k].Cash >= 1000)
              bad++;
          }
        }
      });
      _exit(code != -1 ? code : bad ? 1 : 0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }

  std::vector<int32_t> all;
  for (int w = 0; w < kWriters; w++)
    for (int i = 0; i < kEach; i++)
      all.push_back(CashFor(w, i, kWriters));
  std::sort(all.rbegin(), all.rend());
  all.resize(kScoreRanks);
  TScoreRecord table[kScoreRanks];
  ReadScoreTable(table);
  EXPECT_EQ(all, CashOf(table));
}

}  // namespace
