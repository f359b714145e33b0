// The table's rewrite where the plain temp-and-rename cannot be made: a
// linked table, a directory the door may not write, a table removed during
// a game, and a result that cannot be written at all.
#include "scores/scores.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>
#include <set>

#include "base/log.h"
#include "base/random.h"
#include "base/strutil.h"
#include "scores/ibbs.h"
#include "scores/testing/test_support.h"

namespace {

const char kBoard[] = "Cape Rock BBS";

// The user a root test run drops to, so that modes bind it.
const uid_t kOtherUser = 65534;
// The exit code of a child that could not drop to kOtherUser.
const int kCannotDrop = 77;

// Dot-names (a lock's or a claim's) left out.
std::set<std::string> Names(const std::string& dir)
{
  std::set<std::string> names;
  for (const std::string& name : DirNames(dir))
    if (name[0] != '.')
      names.insert(name);
  return names;
}


size_t Count(const std::string& text, const std::string& part)
{
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    n++;
  return n;
}

class Rewrite : public TempHome {
 protected:
  void SetUp() override
  {
    TempHome::SetUp();
    // Open to the user a root run drops to.
    ASSERT_EQ(0, chmod(Home.c_str(), 0755));
    WriteFile(LogFile(), "");
    ASSERT_EQ(0, chmod(LogFile().c_str(), 0666));
    LogOpen(LogFile());
  }
  void TearDown() override
  {
    chmod(Home.c_str(), 0755);
    LogOpen("");
    TempHome::TearDown();
  }

  std::string LogFile() const { return Home + "brennick.log"; }
  std::string Log() const { return ReadFile(LogFile()); }
  void Table(const std::string& path, TScoreRecord* table)
  {
    std::string home = HomeDir;
    HomeDir = path.substr(0, path.rfind('/') + 1);
    ReadScoreTable(table);
    HomeDir = home;
  }

  // The table ranked as the ranking rule would rank the record into it.
  void Predict(const TScoreRecord& record, TScoreRecord* table)
  {
    ReadScoreTable(table);
    RankScore(table, record);
  }

  // Runs step in a child process whose permissions the modes bind (root
  // drops to another user): exit code 0 when step returns true, 1 when
  // false, 217 for the run-time error.
  int AsOtherUser(const std::function<bool()>& step)
  {
    pid_t pid = fork();
    if (pid == 0) {
      if (geteuid() == 0 &&
          (setgroups(0, nullptr) != 0 || setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0))
        _exit(kCannotDrop);
      bool result = false;
      int code = QuitCode([&] { result = step(); });
      _exit(code == 217 ? 217 : result ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

void ExpectSameTable(const TScoreRecord* want, const TScoreRecord* got)
{
  for (int r = 0; r < kScoreRanks; r++) {
    EXPECT_EQ(want[r].Name, got[r].Name) << "rank " << r + 1;
    EXPECT_EQ(want[r].Cash, got[r].Cash) << "rank " << r + 1;
  }
}

// A table shared through a symbolic link stays shared: the new table is
// made beside the file the link names and renamed there, the link is left
// a link, and no temporary file stays in either directory. A link to a
// file not made yet gets a fresh table there.
TEST_F(Rewrite, LinkedTableIsWrittenBesideTheFileItNames)
{
  struct TCase {
    const char* Name;
    bool Absolute;
    bool Chained;  // a link to a link
    bool TargetThere;
  } cases[] = {
      {"absolute link", true, false, true},
      {"relative link", false, false, true},
      {"link to a link", false, true, true},
      {"link to no file yet", true, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string shared = Home + "shared/";
    std::filesystem::remove_all(shared);
    std::filesystem::remove(ScoreFilePath());
    std::filesystem::remove(Home + "hop");
    ASSERT_TRUE(std::filesystem::create_directory(shared));
    std::string target = shared + kScoreFileName;
    if (c.TargetThere)
      WriteFile(target, ReadFile(FixturePath("ranked.dat")));
    std::string link = c.Absolute ? target : std::string("shared/") + kScoreFileName;
    if (c.Chained) {
      ASSERT_EQ(0, symlink(link.c_str(), (Home + "hop").c_str()));
      link = "hop";
    }
    ASSERT_EQ(0, symlink(link.c_str(), ScoreFilePath().c_str()));

    TScoreRecord want[kScoreRanks];
    Randomize(3);
    if (c.TargetThere) {
      Predict(Rec("Bob", 2000, 0, kBoard), want);
    } else {
      std::string home = HomeDir;
      HomeDir = Home + "predicted/";
      std::filesystem::create_directory(HomeDir);
      CreateScoreFile();
      Predict(Rec("Bob", 2000, 0, kBoard), want);
      HomeDir = home;
      Randomize(3);
    }
    EXPECT_TRUE(InsertScore(Rec("Bob", 2000, 0, kBoard)));

    struct stat st;
    ASSERT_EQ(0, lstat(ScoreFilePath().c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is kept";
    TScoreRecord got[kScoreRanks];
    Table(target, got);
    ExpectSameTable(want, got);
    EXPECT_EQ((std::set<std::string>{kScoreFileName, kLockFileName}), Names(shared))
        << "the lock beside the table, no temporary file";
    std::filesystem::remove_all(Home + "predicted");
  }
}

// A table removed during a game is made afresh, as a new installation's,
// and the result ranked into it; the log says so.
TEST_F(Rewrite, RemovedTableIsMadeAfreshWithTheResult)
{
  Randomize(5);
  CreateScoreFile();
  TScoreRecord want[kScoreRanks];
  Predict(Rec("Bob", 2000, 0, kBoard), want);
  EraseFile(ScoreFilePath());

  Randomize(5);
  EXPECT_TRUE(InsertScore(Rec("Bob", 2000, 0, kBoard)));
  TScoreRecord got[kScoreRanks];
  ReadScoreTable(got);
  ExpectSameTable(want, got);
  EXPECT_EQ("Bob", got[0].Name);
  EXPECT_EQ("Empty", got[1].Name);
  EXPECT_EQ(1u, Count(Log(), "warning: brennick.dat was missing"));
}

// The start-up check asks what the game end will ask: can this user make
// its record beside the table and replace the table there? A directory it
// may not write, or a sticky one where the table is another user's, is not
// set up; there the game end cannot record its result, and the log holds
// the result's packet line, its id included, before the run-time error.
TEST_F(Rewrite, StartUpCheckAsksWhatTheGameEndDoes)
{
  struct TCase {
    const char* Name;
    int DirMode;
    bool TableMine;  // the other user's own table
    bool SetUp;
  } cases[] = {
      {"directory not writable", 0755, false, false},
      {"sticky directory, the table another user's", 01777, false, false},
      {"sticky directory, the table theirs", 01777, true, true},
      {"writable directory, the table another user's", 0777, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(0, chmod(Home.c_str(), 0755));
    WriteFile(LogFile(), "");
    ASSERT_EQ(0, chmod(LogFile().c_str(), 0666));
    std::filesystem::remove(ScoreFilePath());
    for (const std::string& name : Names(Home)) {
      if (name != "brennick.log")
        std::filesystem::remove_all(Home + name);
    }
    WriteFile(ScoreFilePath(), ReadFile(FixturePath("ranked.dat")));
    ASSERT_EQ(0, chmod(ScoreFilePath().c_str(), 0666));
    if (c.TableMine && geteuid() == 0) {
      ASSERT_EQ(0, chown(ScoreFilePath().c_str(), 65534, 65534));
    }
    std::string before = ReadFile(ScoreFilePath());
    ASSERT_EQ(0, chmod(Home.c_str(), c.DirMode));
    int problem = AsOtherUser([] { return ScoreFileProblem().empty(); });
    int recorded = AsOtherUser([] { return RecordResult(Rec("Bob", 2000, 0, kBoard)); });
    ASSERT_EQ(0, chmod(Home.c_str(), 0755));
    if (problem == kCannotDrop)
      GTEST_SKIP() << "cannot run as another user";
    if (c.TableMine && geteuid() != 0)
      GTEST_SKIP() << "cannot give the table to another user";
    EXPECT_EQ(c.SetUp ? 0 : 1, problem) << "the start-up check";
    if (c.SetUp) {
      EXPECT_EQ(0, recorded) << "entered the table";
      EXPECT_NE(before, ReadFile(ScoreFilePath()));
    } else if (c.DirMode & 01000) {
      // The record and the commit can be made, the table not replaced:
      // the commit waits for a user who may.
      EXPECT_EQ(0, recorded);
      EXPECT_EQ(before, ReadFile(ScoreFilePath()));
      EXPECT_EQ(1u, Count(Log(), "commit made but not yet carried out")) << Log();
      EXPECT_TRUE(Exists(JournalPath()));
    } else {
      EXPECT_EQ(217, recorded);
      EXPECT_EQ(before, ReadFile(ScoreFilePath()));
      std::string log = Log();
      EXPECT_EQ(1u, Count(log, "result not recorded")) << log;
      size_t at = log.find("its packet line: ");
      ASSERT_NE(at, std::string::npos) << log;
      std::string line = DecodeBase64(log.substr(at + 17, log.find('\n', at) - at - 17));
      EXPECT_EQ(RecordLine(Rec("Bob", 2000, 0, kBoard), PacketIdOf(line)), line);
      EXPECT_EQ(16u, PacketIdOf(line).size()) << "the id, so the recovery counts it once";
    }
  }
}

// A result whose record is made but whose table cannot be read is not
// lost: the log says it is ranked at the next start, and it is, once.
TEST_F(Rewrite, ResultRecordedButNotRankedWaitsForTheNextStart)
{
  const TScoreRecord result = Rec("Bob", 2000, 0, kBoard);
  WriteFile(ScoreFilePath(), ReadFile(FixturePath("ranked.dat")).substr(0, 95));
  EXPECT_EQ(217, QuitCode([&] { RecordResult(result); }));
  std::string log = Log();
  EXPECT_EQ(1u, Count(log, "recorded, not ranked yet (brennick.dat: read past end of file)")) << log;
  EXPECT_EQ(0u, Count(log, "result not recorded"));
  ASSERT_EQ(1u, ListResultFiles(false).size());
  WriteFile(ScoreFilePath(), ReadFile(FixturePath("ranked.dat")));
  RecoverResults();
  RecoverResults();
  TScoreRecord table[kScoreRanks];
  ReadScoreTable(table);
  int found = 0;
  for (const TScoreRecord& r : table)
    found += SameScoreRecord(r, result);
  EXPECT_EQ(1, found);
  EXPECT_TRUE(ListResultFiles(false).empty());
  EXPECT_TRUE(ListResultFiles(true).empty()) << "no packet to place with InterBBS off";
}

// A commit cut short after its journal was made is carried out by the
// next door to take the lock, step by step, whatever steps were done; a
// journal that never became whole is no commit.
TEST_F(Rewrite, JournalIsCarriedOutOnceWhole)
{
  WriteFile(ScoreFilePath(), ReadFile(FixturePath("ranked.dat")));
  TScoreRecord want[kScoreRanks];
  Predict(Rec("Jo", 9000, 0, kBoard), want);
  TResultFile result;
  result.Id = "0123456789abcdef";
  result.Record = Rec("Jo", 9000, 0, kBoard);
  result.Line = PacketLine(result.Record, result.Id);
  result.OutGiven = true;
  result.Path = ResultPath(result.Id, false);
  std::string why;
  ASSERT_TRUE(WriteResultFile(result, why)) << why;
  uint8_t bytes[kScoreTableBytes];
  PackScoreTable(want, bytes);
  const std::string whole = std::string("brennick journal 1\ntable ") +
                            EncodeBase64(std::string(reinterpret_cast<char*>(bytes), sizeof bytes)) +
                            "\nid " + result.Id + "\nrec " + NamePart(result.Path) + "\nend 4\n";
  const struct {
    const char* Name;
    std::string Journal;
    bool Commit;
  } cases[] = {
      {"torn", whole.substr(0, whole.size() - 7), false},
      {"whole", whole, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string before = ReadFile(ScoreFilePath());
    WriteFile(JournalPath(), c.Journal);
    TScoreRecord shown[kScoreRanks];
    ReadScoreTable(shown);
    if (c.Commit)
      ExpectSameTable(want, shown);  // readers see the commit at once
    RecoverResults();
    EXPECT_FALSE(Exists(JournalPath()));
    TRememberedIds ids;
    ASSERT_TRUE(LoadRememberedIds(IdsFilePath(), ids));
    EXPECT_TRUE(IdRemembered(ids, result.Id));
    TScoreRecord got[kScoreRanks];
    ReadScoreTable(got);
    ExpectSameTable(want, got);
    EXPECT_FALSE(Exists(result.Path)) << "the record marked";
    if (!c.Commit) {
      // No commit: the record was ranked from itself instead, once.
      EXPECT_EQ(1u, Count(Log(), "brennick.jnl is torn")) << Log();
      int rank = 0;
      while (rank < kScoreRanks && want[rank].Name != "Jo")
        rank++;
      EXPECT_EQ(1u, Count(Log(), "result " + result.Id + " recorded before, ranked now: rank " +
                                     std::to_string(rank + 1)))
          << Log();
      ASSERT_TRUE(WriteResultFile(result, why));  // the same result once more
    } else {
      EXPECT_EQ(1u, Count(Log(), "an unfinished commit was carried out"));
      EXPECT_EQ(ReadFile(ScoreFilePath()), before) << "ranked once: the table as it was";
    }
  }
}

// The start-up check on tables no user can write: a directory in the
// table's place, a link into a missing directory. A fresh installation
// (no table yet, the directory writable) is set up.
TEST_F(Rewrite, StartUpCheckFindsTablesNoneCanWrite)
{
  EXPECT_EQ("", ScoreFileProblem());
  ASSERT_TRUE(std::filesystem::create_directory(ScoreFilePath()));
  EXPECT_NE("", ScoreFileProblem());
  std::filesystem::remove(ScoreFilePath());
  std::string gone = Home + "gone/" + kScoreFileName;
  ASSERT_EQ(0, symlink(gone.c_str(), ScoreFilePath().c_str()));
  std::string why = ScoreFileProblem();
  EXPECT_NE(why.find(gone), std::string::npos) << why;
}

}  // namespace
