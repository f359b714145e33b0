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
#include "scores/test_support.h"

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

ino_t Inode(const std::string& path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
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
    EXPECT_EQ(std::set<std::string>{kScoreFileName}, Names(shared));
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

// In a directory the door may not write, a table it may write is
// rewritten in place (the same file, flushed) with a warning logged; the
// start-up check counts that as set up. A table it may not write, or none
// at all, fails: the start-up check says why, and the result's packet line
// is logged before the run-time error.
TEST_F(Rewrite, UnwritableDirectoryRewritesAWritableTableInPlace)
{
  struct TCase {
    const char* Name;
    int Mode;  // of the table; 0: no table
    bool Written;
  } cases[] = {
      {"writable table", 0666, true},
      {"read-only table", 0444, false},
      {"no table", 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(0, chmod(Home.c_str(), 0755));
    WriteFile(LogFile(), "");
    std::filesystem::remove(ScoreFilePath());
    TScoreRecord want[kScoreRanks];
    if (c.Mode != 0) {
      WriteFile(ScoreFilePath(), ReadFile(FixturePath("ranked.dat")));
      ASSERT_EQ(0, chmod(ScoreFilePath().c_str(), c.Mode));
      Predict(Rec("Bob", 2000, 0, kBoard), want);
    }
    std::string before = ReadFile(ScoreFilePath());
    ino_t inode = Inode(ScoreFilePath());
    ASSERT_EQ(0, chmod(Home.c_str(), 0555));

    int problem = AsOtherUser([] { return ScoreFileProblem().empty(); });
    int insert = AsOtherUser([] { return InsertScore(Rec("Bob", 2000, 0, kBoard)); });
    ASSERT_EQ(0, chmod(Home.c_str(), 0755));
    if (problem == kCannotDrop)
      GTEST_SKIP() << "cannot run as another user";

    EXPECT_EQ(c.Written ? 0 : 1, problem) << "the start-up check";
    EXPECT_EQ(Inode(ScoreFilePath()), inode) << "the same file";
    if (c.Written) {
      EXPECT_EQ(0, insert);
      TScoreRecord got[kScoreRanks];
      ReadScoreTable(got);
      ExpectSameTable(want, got);
      EXPECT_EQ(960u, ReadFile(ScoreFilePath()).size());
      EXPECT_EQ(1u, Count(Log(), "warning: brennick.dat: rewritten in place"));
      EXPECT_EQ(0u, Count(Log(), "result not recorded"));
    } else {
      EXPECT_EQ(217, insert);
      EXPECT_EQ(before, ReadFile(ScoreFilePath()));
      EXPECT_EQ(1u, Count(Log(), "result not recorded"));
      EXPECT_EQ(1u, Count(Log(), EncodeBase64(RecordLine(Rec("Bob", 2000, 0, kBoard)))));
    }
    EXPECT_EQ((std::set<std::string>{"brennick.log", c.Mode ? kScoreFileName : "brennick.log"}),
              Names(Home))
        << "no temporary file left";
  }
}

// A result that cannot be written, whatever the user, goes to the log as
// its packet line, once, so the sysop can import it by hand. Results from
// packets are not logged so: their packets are the copy.
TEST_F(Rewrite, UnwritableResultIsLoggedAsItsPacketLine)
{
  struct TCase {
    const char* Name;
    bool Writable;  // as the start-up check sees it
    std::function<void(const std::string& home)> Damage;
  } cases[] = {
      {"torn table", true,
       [](const std::string& home) {
         WriteFile(home + kScoreFileName, ReadFile(FixturePath("ranked.dat")).substr(0, 95));
       }},
      {"table linked into a missing directory", false,
       [](const std::string& home) {
         ASSERT_EQ(0, symlink((home + "gone/" + kScoreFileName).c_str(),
                              (home + kScoreFileName).c_str()));
       }},
  };
  const TScoreRecord result = Rec("Bob", 2000, 0, kBoard);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove(ScoreFilePath());
    WriteFile(LogFile(), "");
    c.Damage(Home);
    EXPECT_EQ(c.Writable, ScoreFileProblem().empty());
    EXPECT_EQ(217, QuitCode([&] { InsertScore(result); }));
    std::string log = Log();
    EXPECT_EQ(1u, Count(log, "result not recorded (brennick.dat: ")) << log;
    EXPECT_EQ(1u, Count(log, EncodeBase64(RecordLine(result)))) << log;
    EXPECT_EQ(217, QuitCode([&] { InsertScores({result, Rec("Ann", 3000, 0, kBoard)}); }));
    // The batch's run-time error is logged as every one is, but no packet line.
    EXPECT_EQ(1u, Count(Log(), "result not recorded")) << "no packet line for a batch";
    EXPECT_EQ(2u, Count(Log(), "run-time error: ")) << Log();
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
