#include "scores/scores.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/fatal.h"
#include "base/home.h"
#include "base/log.h"
#include "base/random.h"
#include "base/strutil.h"
#include "scores/ibbs.h"

TScoreRecord CurrentScore;

static const int kTableBytes = kScoreRanks * kScoreRecordSize;

// The score file descriptor that holds a lock, closed before an error
// report so that the lock never outlives the operation.
static int HeldFd = -1;

// The game result InsertScore is ranking: should the table fail, its
// packet line goes to the log, so the sysop can still import it by hand.
static TScoreRecord UnsavedRecord;
static bool HaveUnsaved = false;

// Links followed from the table's name before it counts as a loop.
static const int kMaxLinkHops = 40;

std::string DateText(int day, int month, int year)
{
  int yy = year % 100;
  if (yy < 0)
    yy = -yy;
  std::string text = std::to_string(day) + "-" + std::to_string(month) + "-";
  if (yy < 10)
    text += "0";
  return text + std::to_string(yy);
}

std::string DateText()
{
  time_t now = time(nullptr);
  struct tm local = {};
  localtime_r(&now, &local);
  return DateText(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
}

void CutScoreFields(TScoreRecord& record)
{
  if (record.Name.size() > kScoreNameMax)
    record.Name.resize(kScoreNameMax);
  if (record.Date.size() > kScoreDateMax)
    record.Date.resize(kScoreDateMax);
  if (record.Bbs.size() > kScoreBbsMax)
    record.Bbs.resize(kScoreBbsMax);
}

// A length byte and its characters; the bytes past the length stay zero.
static void PackText(uint8_t* at, const std::string& text, size_t limit)
{
  size_t n = text.size() < limit ? text.size() : limit;
  at[0] = static_cast<uint8_t>(n);
  memcpy(at + 1, text.data(), n);
}

// A damaged length byte is held to the field's size.
static std::string UnpackText(const uint8_t* at, size_t limit)
{
  size_t n = at[0] < limit ? at[0] : limit;
  return std::string(reinterpret_cast<const char*>(at + 1), n);
}

void PackScoreRecord(const TScoreRecord& record, uint8_t* bytes)
{
  memset(bytes, 0, kScoreRecordSize);
  PackText(bytes + 0, record.Name, kScoreNameMax);
  uint32_t cash = static_cast<uint32_t>(record.Cash);
  for (int i = 0; i < 4; i++)
    bytes[32 + i] = static_cast<uint8_t>(cash >> (8 * i));
  PackText(bytes + 36, record.Date, kScoreDateMax);
  bytes[52] = record.Mode;
  PackText(bytes + 53, record.Bbs, kScoreBbsMax);
}

TScoreRecord UnpackScoreRecord(const uint8_t* bytes)
{
  TScoreRecord record;
  record.Name = UnpackText(bytes + 0, kScoreNameMax);
  uint32_t cash = 0;
  for (int i = 0; i < 4; i++)
    cash |= static_cast<uint32_t>(bytes[32 + i]) << (8 * i);
  record.Cash = static_cast<int32_t>(cash);
  record.Date = UnpackText(bytes + 36, kScoreDateMax);
  record.Mode = bytes[52];
  record.Bbs = UnpackText(bytes + 53, kScoreBbsMax);
  return record;
}

std::string ScoreFilePath()
{
  return HomeDir + kScoreFileName;
}

// A symbolic link (one table shared by several installations) is
// followed, to a file that may not exist yet, so a rewrite lands beside
// that file and the link stays a link.
std::string ScoreTablePath()
{
  std::string path = ScoreFilePath();
  for (int hop = 0; hop < kMaxLinkHops; hop++) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
      return path;
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0)
      return path;
    std::string link(target, n);
    path = link[0] == '/' ? link : DirPart(path) + link;
  }
  return path;
}

static void ReleaseHeld()
{
  if (HeldFd >= 0)
    close(HeldFd);
  HeldFd = -1;
}

[[noreturn]] static void ScoreFileFault(const std::string& text)
{
  ReleaseHeld();
  std::string report = std::string(kScoreFileName) + ": " + text;
  if (HaveUnsaved) {
    HaveUnsaved = false;
    LogEvent("result not recorded (" + report +
             "), its packet line: " + EncodeBase64(RecordLine(UnsavedRecord)));
  }
  RunError(kIoErrorKind, report);
}

[[noreturn]] static void ScoreFileError(int err)
{
  ScoreFileFault(strerror(err));
}

static void LockOrFail(int fd, int how)
{
  while (flock(fd, how) < 0)
    if (errno != EINTR)
      ScoreFileError(errno);
}

// Reads up to ten records from fd into table; the ranks after the last
// record read become empty entries.
static void ReadRecords(int fd, TScoreRecord* table)
{
  uint8_t bytes[kTableBytes];
  int got = 0;
  while (got < kTableBytes) {
    ssize_t n = read(fd, bytes + got, kTableBytes - got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      ScoreFileError(errno);
    if (n == 0)
      break;
    got += static_cast<int>(n);
  }
  if (got % kScoreRecordSize != 0)
    ScoreFileFault("read past end of file");
  for (int r = 0; r < kScoreRanks; r++) {
    if (r < got / kScoreRecordSize)
      table[r] = UnpackScoreRecord(bytes + r * kScoreRecordSize);
    else
      table[r] = TScoreRecord();
  }
}

void ReadScoreTable(TScoreRecord* table)
{
  HeldFd = OpenRegularFile(ScoreFilePath());
  if (HeldFd < 0)
    ScoreFileError(errno);
  LockOrFail(HeldFd, LOCK_SH);
  ReadRecords(HeldFd, table);
  ReleaseHeld();
}

// Opens the score file and holds an exclusive lock on it. A rewrite by
// another node renames a new file over the one we waited on, so once the
// lock is ours the name must still lead to the same file, or we try again.
// Leaves the descriptor in HeldFd, -1 when there is no file.
static void LockForRewrite()
{
  std::string path = ScoreFilePath();
  for (;;) {
    HeldFd = OpenRegularFile(path);
    if (HeldFd < 0) {
      if (errno == ENOENT)
        return;
      ScoreFileError(errno);
    }
    LockOrFail(HeldFd, LOCK_EX);
    struct stat held, named;
    if (fstat(HeldFd, &held) < 0)
      ScoreFileError(errno);
    if (stat(path.c_str(), &named) == 0) {
      if (held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        return;
    } else if (errno != ENOENT) {
      ScoreFileError(errno);
    }
    ReleaseHeld();
  }
}

// The new file gets the old one's owner, group and mode, so a rewrite by
// another user changes none of them. Only root may give a file away: for
// anyone else the owner stays theirs, and the group too unless they are in
// it.
static bool KeepOwnerAndMode(int fd)
{
  struct stat old;
  if (HeldFd < 0)
    return true;
  if (fstat(HeldFd, &old) != 0)
    return false;
  if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    if (errno != EPERM)
      return false;
    if (fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM)
      return false;
  }
  return fchmod(fd, old.st_mode & 07777) == 0;
}

enum TPlaced { kPlaced, kTaken, kFailed };

// Writes the table to a new file beside target, flushes it and renames it
// over the old one in HeldFd. With no old file (HeldFd -1) it is linked
// into place instead; should another node have made one since, its table
// (with the results it may hold by now) stays, and kTaken says so. err
// receives the reason of kFailed.
static TPlaced WriteBeside(const uint8_t* bytes, const std::string& target, int& err)
{
  std::string temp = target + "." + std::to_string(getpid()) + ".tmp";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    // Left by a process of the same number that died mid-write.
    unlink(temp.c_str());
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  if (fd < 0) {
    err = errno;
    return kFailed;
  }
  bool ok = KeepOwnerAndMode(fd) && WriteAllBytes(fd, bytes, kTableBytes) && fsync(fd) == 0;
  err = errno;
  if (close(fd) < 0 && ok) {
    ok = false;
    err = errno;
  }
  TPlaced placed = ok ? kPlaced : kFailed;
  if (ok && HeldFd < 0) {
    if (link(temp.c_str(), target.c_str()) == 0) {
      unlink(temp.c_str());
    } else if (errno == EEXIST) {
      // Taken by a table (or, past kMaxLinkHops, by a link to none).
      struct stat st;
      placed = stat(target.c_str(), &st) == 0 ? kTaken : kFailed;
      err = EEXIST;
      unlink(temp.c_str());
    } else if (rename(temp.c_str(), target.c_str()) < 0) {
      // (A file system without hard links takes the rename.)
      placed = kFailed;
      err = errno;
    }
  } else if (ok && rename(temp.c_str(), target.c_str()) < 0) {
    placed = kFailed;
    err = errno;
  }
  if (placed == kFailed)
    unlink(temp.c_str());
  return placed;
}

// The old file itself rewritten, under the exclusive lock HeldFd holds:
// for a directory the door may not write, or a disk too full for a second
// copy. Readers wait on their shared lock, so none sees it half written.
static bool RewriteInPlace(const uint8_t* bytes, const std::string& target)
{
  int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat held, named;
  bool ok = fstat(HeldFd, &held) == 0 && fstat(fd, &named) == 0;
  if (ok && (held.st_dev != named.st_dev || held.st_ino != named.st_ino)) {
    ok = false;
    errno = ESTALE;
  }
  ok = ok && WriteAllBytes(fd, bytes, kTableBytes) && ftruncate(fd, kTableBytes) == 0 &&
       fsync(fd) == 0;
  int err = errno;
  if (close(fd) < 0 && ok) {
    ok = false;
    err = errno;
  }
  errno = err;
  return ok;
}

// Writes the ten entries: to a new file beside the one the name leads to,
// renamed into place, or failing that into the old file in place. False
// when another node made the file first (there was none to lock).
static bool ReplaceScoreFile(const TScoreRecord* table)
{
  uint8_t bytes[kTableBytes];
  for (int r = 0; r < kScoreRanks; r++)
    PackScoreRecord(table[r], bytes + r * kScoreRecordSize);

  std::string target = ScoreTablePath();
  int err = 0;
  TPlaced placed = WriteBeside(bytes, target, err);
  if (placed == kTaken)
    return false;
  if (placed == kFailed) {
    if (HeldFd < 0)
      ScoreFileError(err);
    if (!RewriteInPlace(bytes, target))
      ScoreFileError(errno);
    LogWarning(std::string(kScoreFileName) +
               ": rewritten in place, no new file could be made beside " + target + " (" +
               strerror(err) + ")");
    return true;
  }
  // The rename itself reaches the disk with the directory.
  std::string dir = DirPart(target);
  int dirFd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

// "Empty" at board "Local" with today's date, rank 1 with 100 and ranks 2
// to 10 with random values below 100.
static void PlaceholderTable(TScoreRecord* table)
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

void CreateScoreFile()
{
  TScoreRecord table[kScoreRanks];
  PlaceholderTable(table);
  LockForRewrite();
  ReplaceScoreFile(table);
  ReleaseHeld();
}

std::string ScoreFileProblem()
{
  std::string target = ScoreTablePath();
  std::string dir = DirPart(target);
  std::string dirWhy = DirWriteProblem(dir.empty() ? "." : dir);
  struct stat st;
  bool found = stat(target.c_str(), &st) == 0;
  std::string fileWhy;
  if (!found)
    fileWhy = strerror(errno);
  else if (!S_ISREG(st.st_mode))
    fileWhy = "not a regular file";
  else if (access(target.c_str(), dirWhy.empty() ? R_OK : R_OK | W_OK) != 0)
    fileWhy = strerror(errno);
  if (fileWhy.empty() || (dirWhy.empty() && !found))
    return "";
  if (dirWhy.empty())
    return target + ": " + fileWhy;
  return target + ": the directory cannot be written (" + dirWhy + "), nor the file itself (" +
         fileWhy + ")";
}

bool RankScore(TScoreRecord* table, const TScoreRecord& record)
{
  for (int r = 0; r < kScoreRanks; r++) {
    if (table[r].Cash <= record.Cash) {
      for (int i = kScoreRanks - 1; i > r; i--)
        table[i] = table[i - 1];
      table[r] = record;
      return true;
    }
  }
  return false;
}

// One lock, one read, the ranking and one rewrite. A table that has gone
// (deleted during the game) is made afresh first, then ranked into.
// rank, when given, gets the rank the last record that entered went in at.
static int InsertRecords(const std::vector<TScoreRecord>& records, int* rank = nullptr)
{
  bool any = false;
  for (const TScoreRecord& record : records)
    if (record.Cash != 0)
      any = true;
  if (!any)
    return 0;

  for (;;) {
    LockForRewrite();
    TScoreRecord table[kScoreRanks];
    bool fresh = HeldFd < 0;
    if (fresh)
      PlaceholderTable(table);
    else
      ReadRecords(HeldFd, table);
    int entered = 0;
    for (TScoreRecord record : records) {
      if (record.Cash == 0)
        continue;
      CutScoreFields(record);
      if (RankScore(table, record)) {
        entered++;
        if (rank) {
          // Above it only greater cash: it went above any equal one.
          int r = 0;
          while (table[r].Cash > record.Cash)
            r++;
          *rank = r + 1;
        }
      }
    }
    bool placed = ReplaceScoreFile(table);
    ReleaseHeld();
    if (placed) {
      if (fresh)
        LogWarning(std::string(kScoreFileName) + " was missing: a fresh table was made");
      return entered;
    }
    // Another node made the table meanwhile: rank into that one.
  }
}

int InsertScores(const std::vector<TScoreRecord>& records)
{
  HaveUnsaved = false;
  return InsertRecords(records);
}

bool InsertScore(TScoreRecord record, int* rank)
{
  UnsavedRecord = record;
  HaveUnsaved = true;
  if (rank)
    *rank = 0;
  int entered = InsertRecords({record}, rank);
  HaveUnsaved = false;
  return entered > 0;
}
