#include "scores/scores.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include "base/fatal.h"
#include "base/log.h"
#include "base/random.h"
#include "base/strutil.h"
#include "scores/ids.h"
#include "scores/packet.h"
#include "scores/spool.h"

int64_t ScoreLockCalls = 0;
int64_t ScoreLockWaitNs = 0;
int64_t ScoreLockHeldNs = 0;

static int LockFd = -1;
static int TurnFd = -1;
static int64_t LockedAt = 0;
static void (*TableHook)() = nullptr;
// Set by a commit that changed the table; the hook runs once the lock is
// let go, so other doors never wait on what it does.
static bool TableChangedUnderLock = false;

static const char kJournalHead[] = "brennick journal 1";

void SetScoreTableHook(void (*hook)())
{
  TableHook = hook;
}

// why names the file already.
[[noreturn]] static void ScoreFileFault(const std::string& why)
{
  TableChangedUnderLock = false;
  UnlockScoreTable();
  RunError(kIoErrorKind, why);
}

static int64_t NowNs()
{
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// One flock call, EINTR retried; counted for the benchmark.
static int FlockCall(int fd, int how)
{
  int result;
  do {
    ScoreLockCalls++;
    result = flock(fd, how);
  } while (result != 0 && errno == EINTR);
  return result;
}

static int LockCall(int how)
{
  return FlockCall(LockFd, how);
}

static bool OpenLockFile(std::string& why)
{
  std::string path = LockFilePath();
  // Read-only is enough for a lock, so a lock file of another user serves.
  LockFd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (LockFd >= 0)
    return true;
  why = path + ": " + strerror(errno);
  return false;
}

// The wait that began at start is over with result (of the last lock
// call): counted, and the lock let go again when the call failed or the
// caller has no use for it (release). False with why set on a failure.
static bool EndLockWait(int64_t start, int result, bool release, std::string& why)
{
  LockedAt = NowNs();
  ScoreLockWaitNs += LockedAt - start;
  if (result != 0)
    why = LockFilePath() + ": " + strerror(errno);
  if (result != 0 || release)
    UnlockScoreTable();
  return result == 0;
}

bool LockScoreTable(std::string& why)
{
  if (LockFd >= 0)
    return true;
  if (!OpenLockFile(why))
    return false;
  int64_t start = NowNs();
  return EndLockWait(start, LockCall(LOCK_EX), false, why);
}

// The turn lock's file, read-only like the table's lock; -1 when it
// cannot be opened (then the doors wait on the table's lock alone).
static int OpenTurnLock()
{
  return open(TurnLockPath().c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool LockScoreTableUnless(bool (*done)(const void*), const void* what, bool& skipped,
                          std::string& why)
{
  skipped = false;
  if (LockFd >= 0)
    return true;
  if (!OpenLockFile(why))
    return false;
  int64_t start = NowNs();
  // Shared first: the doors that wait for one commit to end all go on
  // together, and each finds whether it did the work.
  int result = LockCall(LOCK_SH);
  int turn = result == 0 && !done(what) ? OpenTurnLock() : -1;
  if (turn >= 0 && FlockCall(turn, LOCK_EX | LOCK_NB) == 0) {
    // This door's turn: it commits for every door that waits for it.
    result = LockCall(LOCK_EX);
    TurnFd = turn;
  } else if (turn >= 0) {
    // Another's turn: wait for its commit, holding neither lock meanwhile
    // (it takes the table's lock once no door holds it shared).
    result = LockCall(LOCK_UN);
    // A turn lock that fails only loses the wait: the table's lock follows.
    if (result == 0)
      FlockCall(turn, LOCK_SH);
    close(turn);
    // A record made after that commit read the records: the table's lock
    // as before.
    if (result == 0 && !done(what))
      result = LockCall(LOCK_EX);
  } else if (result == 0 && !done(what)) {
    result = LockCall(LOCK_EX);
  }
  skipped = result == 0 && done(what);
  return EndLockWait(start, result, skipped, why);
}

void UnlockScoreTable()
{
  // The turn ends first, the commit whole: the doors that waited for it
  // find their work done, and a door that takes the next turn finds it
  // free once it holds the table's lock shared.
  if (TurnFd >= 0)
    close(TurnFd);
  TurnFd = -1;
  if (LockFd >= 0) {
    close(LockFd);
    ScoreLockHeldNs += NowNs() - LockedAt;
  }
  LockFd = -1;
  if (TableChangedUnderLock) {
    TableChangedUnderLock = false;
    if (TableHook)
      TableHook();
  }
}

// ---- Reading ----------------------------------------------------------------

// Up to ten records from the file at path; the ranks after the last
// record read become empty entries. errno ENOENT when there is no file.
static bool ReadTableFile(const std::string& path, TScoreRecord* table, std::string& why)
{
  int fd = OpenRegularFile(path);
  if (fd < 0) {
    why = std::string(kScoreFileName) + ": " + strerror(errno);
    return false;
  }
  uint8_t bytes[kScoreTableBytes] = {};
  int got = 0;
  while (got < kScoreTableBytes) {
    ssize_t n = read(fd, bytes + got, kScoreTableBytes - got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      why = std::string(kScoreFileName) + ": " + strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0)
      break;
    got += static_cast<int>(n);
  }
  close(fd);
  if (got % kScoreRecordSize != 0) {
    why = std::string(kScoreFileName) + ": read past end of file";
    errno = EIO;
    return false;
  }
  UnpackScoreTable(bytes, table);
  for (int r = got / kScoreRecordSize; r < kScoreRanks; r++)
    table[r] = TScoreRecord();
  return true;
}

// ---- The journal --------------------------------------------------------------

static std::string JournalText(const TScoreCommit& commit)
{
  std::string text = std::string(kJournalHead) + "\n";
  int lines = 1;
  if (commit.TableChanged) {
    uint8_t bytes[kScoreTableBytes];
    PackScoreTable(commit.Table, bytes);
    text +=
        "table " + EncodeBase64(std::string(reinterpret_cast<char*>(bytes), sizeof bytes)) + "\n";
    lines++;
  }
  for (const std::string& id : commit.Ids) {
    text += "id " + id + "\n";
    lines++;
  }
  for (const std::string& name : commit.Records) {
    text += "rec " + name + "\n";
    lines++;
  }
  return text + "end " + std::to_string(lines) + "\n";
}

// The journal at JournalPath: 1 read whole, 0 none or torn (a torn one is
// removed), -1 when it cannot be read (errno set).
static int ReadJournal(TScoreCommit& commit)
{
  commit = TScoreCommit();
  std::string path = JournalPath();
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOENT ? 0 : -1;
  std::string text;
  bool ok = ReadAllBytes(fd, text);
  int err = errno;
  close(fd);
  if (!ok) {
    errno = err;
    return -1;
  }
  size_t at = 0;
  int lines = 0;
  bool whole = false;
  while (at < text.size() && !whole) {
    std::string line = NextLine(text, at, text.size());
    std::string word = WordAt(1, line, ' ');
    std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
    if (lines == 0 && line != kJournalHead)
      break;
    if (word == "table") {
      std::string bytes = DecodeBase64(rest);
      if (bytes.size() != kScoreTableBytes)
        break;
      UnpackScoreTable(reinterpret_cast<const uint8_t*>(bytes.data()), commit.Table);
      commit.TableChanged = true;
    } else if (word == "id" && !rest.empty()) {
      commit.Ids.push_back(rest);
    } else if (word == "rec" && !rest.empty() && rest.find('/') == std::string::npos) {
      commit.Records.push_back(rest);
    } else if (word == "end") {
      whole = rest == std::to_string(lines) && at == text.size();
      break;
    } else if (lines > 0) {
      break;
    }
    lines++;
  }
  if (!whole) {
    // Never renamed into place whole: no commit. (Only a failing disk
    // leaves one.) Removed by a holder of the lock alone, so a reader never
    // removes a journal a writer has just put in its place.
    if (LockFd >= 0) {
      LogWarning(std::string(kJournalFileName) + " is torn: removed, it was never a commit");
      unlink(path.c_str());
    }
    commit = TScoreCommit();
    return 0;
  }
  return 1;
}

// Carries out a durable commit; each step may run again after a kill.
static bool ApplyCommit(const TScoreCommit& commit, std::string& why)
{
  if (commit.TableChanged) {
    uint8_t bytes[kScoreTableBytes];
    PackScoreTable(commit.Table, bytes);
    std::string target = ScoreTablePath();
    int keep = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // The directory is flushed once, below, for this rename and the
    // records' marks.
    bool ok = ReplaceFileDurably(target, std::string(reinterpret_cast<char*>(bytes), sizeof bytes),
                                 why, keep, false);
    if (keep >= 0)
      close(keep);
    if (!ok)
      return false;
  }
  if (!AppendRememberedIds(IdsFilePath(), commit.Ids, time(nullptr))) {
    why = std::string(kIdsFileName) + ": " + strerror(errno);
    return false;
  }
  std::unordered_map<std::string, const TResultFile*> read;
  for (const TResultFile& file : commit.RecordFiles)
    read[NamePart(file.Path)] = &file;
  for (const std::string& name : commit.Records) {
    TResultFile result;
    auto known = read.find(name);
    if (known != read.end())
      result = *known->second;
    else if (!ReadResultFile(ScoreDir() + name, result))
      continue;
    if (!MarkResultRanked(result)) {
      why = name + ": " + strerror(errno);
      return false;
    }
  }
  if ((commit.TableChanged || !commit.Records.empty()) && !SyncDirectory(ScoreDir())) {
    why = ScoreDir() + ": " + strerror(errno);
    return false;
  }
  if (unlink(JournalPath().c_str()) != 0 && errno != ENOENT) {
    why = std::string(kJournalFileName) + ": " + strerror(errno);
    return false;
  }
  if (commit.TableChanged)
    TableChangedUnderLock = true;
  return true;
}

bool FinishPendingCommit(std::string& why)
{
  TScoreCommit pending;
  int found = ReadJournal(pending);
  if (found < 0) {
    why = std::string(kJournalFileName) + ": " + strerror(errno);
    return false;
  }
  if (found == 0)
    return true;
  if (!ApplyCommit(pending, why))
    return false;
  LogEvent(std::string(kJournalFileName) + ": an unfinished commit was carried out");
  return true;
}

// The table a pending commit holds, copied into table; false when there
// is none (no journal, or one that leaves the table as it is).
static bool PendingTable(TScoreRecord* table)
{
  TScoreCommit pending;
  if (ReadJournal(pending) <= 0 || !pending.TableChanged)
    return false;
  for (int r = 0; r < kScoreRanks; r++)
    table[r] = pending.Table[r];
  return true;
}

bool ReadCommittedTable(TScoreRecord* table, bool& fresh, std::string& why)
{
  fresh = false;
  if (PendingTable(table))
    return true;
  if (ReadTableFile(ScoreTablePath(), table, why))
    return true;
  if (errno != ENOENT)
    return false;
  fresh = true;
  PlaceholderTable(table);
  return true;
}

bool ReadRankingStart(TRememberedIds* ids, TScoreCommit& commit, bool& fresh, std::string& why)
{
  if (ids && !LoadRememberedIds(IdsFilePath(), *ids)) {
    why = std::string(kIdsFileName) + ": " + strerror(errno);
    return false;
  }
  return ReadCommittedTable(commit.Table, fresh, why);
}

bool CommitScores(const TScoreCommit& commit, std::string& why)
{
  if (!commit.TableChanged && commit.Records.empty()) {
    // Ids alone: one append, nothing else to keep in step with.
    if (AppendRememberedIds(IdsFilePath(), commit.Ids, time(nullptr)))
      return true;
    why = std::string(kIdsFileName) + ": " + strerror(errno);
    return false;
  }
  // A commit still pending is carried along, so nothing of it is lost.
  TScoreCommit whole = commit;
  TScoreCommit pending;
  if (ReadJournal(pending) > 0) {
    if (!whole.TableChanged && pending.TableChanged) {
      whole.TableChanged = true;
      for (int r = 0; r < kScoreRanks; r++)
        whole.Table[r] = pending.Table[r];
    }
    whole.Ids.insert(whole.Ids.begin(), pending.Ids.begin(), pending.Ids.end());
    whole.Records.insert(whole.Records.begin(), pending.Records.begin(), pending.Records.end());
  }
  if (!ReplaceFileDurably(JournalPath(), JournalText(whole), why))
    return false;
  std::string later;
  if (!ApplyCommit(whole, later))
    LogWarning("commit made but not yet carried out (" + later +
               "): it is carried out when the table is next changed or the door next starts");
  return true;
}

// ---- Whole-table operations -----------------------------------------------------

void PlaceholderTable(TScoreRecord* table)
{
  TScoreRecord placeholder;
  placeholder.Name = "Empty";
  placeholder.Cash = 100;
  placeholder.Date = DateText();
  placeholder.Mode = 0;
  placeholder.Bbs = "Local";
  CutScoreFields(placeholder);
  for (int r = 0; r < kScoreRanks; r++) {
    table[r] = placeholder;
    placeholder.Cash = static_cast<int32_t>(Random(100));
  }
}

void ReadScoreTable(TScoreRecord* table)
{
  if (PendingTable(table))
    return;
  std::string why;
  if (!ReadTableFile(ScoreFilePath(), table, why))
    ScoreFileFault(why);
}

static void MakeScoreFile(bool replace)
{
  TScoreRecord table[kScoreRanks];
  PlaceholderTable(table);
  std::string why;
  if (!LockScoreTable(why))
    ScoreFileFault(why);
  // A pending commit first, so the fresh table is not undone by it later.
  FinishPendingCommit(why);
  // Nodes that start together on a new installation each find no table:
  // the first makes it, and the results others rank into it stay.
  struct stat st;
  if (!replace && stat(ScoreTablePath().c_str(), &st) == 0) {
    UnlockScoreTable();
    return;
  }
  uint8_t bytes[kScoreTableBytes];
  PackScoreTable(table, bytes);
  if (!ReplaceFileDurably(ScoreTablePath(),
                          std::string(reinterpret_cast<char*>(bytes), sizeof bytes), why))
    ScoreFileFault(why);
  TableChangedUnderLock = true;
  UnlockScoreTable();
}

void CreateScoreFile()
{
  MakeScoreFile(true);
}

void CreateMissingScoreFile()
{
  MakeScoreFile(false);
}

bool InsertScore(TScoreRecord record, int* rank)
{
  if (rank)
    *rank = 0;
  if (record.Cash == 0)
    return false;
  CutScoreFields(record);
  std::string why;
  TScoreCommit commit;
  bool fresh = false;
  if (!LockScoreTable(why) || !FinishPendingCommit(why) ||
      !ReadCommittedTable(commit.Table, fresh, why))
    ScoreFileFault(why);
  bool entered = RankScore(commit.Table, record, rank);
  // Rewritten whether or not it entered, so a file of another length
  // leaves as ten records.
  commit.TableChanged = true;
  if (!CommitScores(commit, why))
    ScoreFileFault(why);
  UnlockScoreTable();
  if (fresh)
    LogWarning(std::string(kScoreFileName) + " was missing: a fresh table was made");
  return entered;
}

// ---- The start-up check --------------------------------------------------------

// What stops this user replacing, in dir, the file at path (which may be
// missing): a sticky directory lets only the file's owner, the
// directory's owner and root rename over it or remove it.
static std::string ReplaceProblem(const std::string& path, const struct stat& dirInfo)
{
  struct stat info;
  if (lstat(path.c_str(), &info) != 0)
    return "";
  uid_t me = geteuid();
  if ((dirInfo.st_mode & S_ISVTX) && me != 0 && me != dirInfo.st_uid && me != info.st_uid)
    return path + ": owned by another user in a sticky directory, so it cannot be replaced";
  return "";
}

std::string ScoreFileProblem()
{
  std::string target = ScoreTablePath();
  std::string dir = ScoreDir();
  std::string dirWhy = DirWriteProblem(dir);
  if (!dirWhy.empty())
    return target + ": the directory cannot be written (" + dirWhy + ")";
  struct stat dirInfo;
  if (stat(dir.c_str(), &dirInfo) != 0)
    return dir + ": " + strerror(errno);
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode))
      return target + ": not a regular file";
    if (access(target.c_str(), R_OK) != 0)
      return target + ": " + strerror(errno);
  } else if (errno != ENOENT) {
    return target + ": " + strerror(errno);
  }
  for (const std::string& path : {target, JournalPath(), IdsFilePath()}) {
    std::string why = ReplaceProblem(path, dirInfo);
    if (!why.empty())
      return why;
  }
  if (access(IdsFilePath().c_str(), F_OK) == 0 && access(IdsFilePath().c_str(), R_OK | W_OK) != 0)
    return IdsFilePath() + ": " + strerror(errno);
  if (access(LockFilePath().c_str(), F_OK) == 0 && access(LockFilePath().c_str(), R_OK) != 0)
    return LockFilePath() + ": " + strerror(errno);
  return "";
}
