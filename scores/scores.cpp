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
#include "base/random.h"

TScoreRecord CurrentScore;

static const int kTableBytes = kScoreRanks * kScoreRecordSize;

// The score file descriptor that holds a lock, closed before an error
// report so that the lock never outlives the operation.
static int HeldFd = -1;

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

static void ReleaseHeld()
{
  if (HeldFd >= 0)
    close(HeldFd);
  HeldFd = -1;
}

[[noreturn]] static void ScoreFileFault(const std::string& text)
{
  ReleaseHeld();
  RunError(kIoErrorKind, std::string(kScoreFileName) + ": " + text);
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
  HeldFd = open(ScoreFilePath().c_str(), O_RDONLY | O_CLOEXEC);
  if (HeldFd < 0)
    ScoreFileError(errno);
  LockOrFail(HeldFd, LOCK_SH);
  ReadRecords(HeldFd, table);
  ReleaseHeld();
}

// Opens the score file and holds an exclusive lock on it. A rewrite by
// another node renames a new file over the one we waited on, so once the
// lock is ours the name must still lead to the same file, or we try again.
// Leaves the descriptor in HeldFd, -1 when there is no file and none is
// needed.
static void LockForRewrite(bool mustExist)
{
  std::string path = ScoreFilePath();
  for (;;) {
    HeldFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (HeldFd < 0) {
      if (errno == ENOENT && !mustExist)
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
    } else if (mustExist) {
      ScoreFileError(ENOENT);
    }
    ReleaseHeld();
  }
}

static bool WriteAll(int fd, const uint8_t* bytes, int count)
{
  int done = 0;
  while (done < count) {
    ssize_t n = write(fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    done += static_cast<int>(n);
  }
  return true;
}

// Writes the ten entries to a new file beside the score file, flushes it
// to disk and renames it over the old one in HeldFd, whose permissions it
// keeps. With no old file (HeldFd -1) it is linked into place instead.
static void ReplaceScoreFile(const TScoreRecord* table)
{
  uint8_t bytes[kTableBytes];
  for (int r = 0; r < kScoreRanks; r++)
    PackScoreRecord(table[r], bytes + r * kScoreRecordSize);

  std::string path = ScoreFilePath();
  std::string temp = path + "." + std::to_string(getpid()) + ".tmp";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    // Left by a process of the same number that died mid-write.
    unlink(temp.c_str());
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  if (fd < 0)
    ScoreFileError(errno);
  struct stat old;
  bool ok = true;
  if (HeldFd >= 0 && fstat(HeldFd, &old) == 0)
    ok = fchmod(fd, old.st_mode & 07777) == 0;
  ok = ok && WriteAll(fd, bytes, kTableBytes) && fsync(fd) == 0;
  int err = errno;
  if (close(fd) < 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && HeldFd < 0) {
    // There was no file to replace. Should another node have made one
    // since, its table (with the results it may hold by now) stays.
    if (link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST) {
      unlink(temp.c_str());
    } else if (rename(temp.c_str(), path.c_str()) < 0) {
      // (A file system without hard links takes the rename.)
      ok = false;
      err = errno;
    }
  } else if (ok && rename(temp.c_str(), path.c_str()) < 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    ScoreFileError(err);
  }
  // The rename itself reaches the disk with the directory.
  int dir = open(HomeDir.empty() ? "." : HomeDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

void CreateScoreFile()
{
  TScoreRecord table[kScoreRanks];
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
  LockForRewrite(false);
  ReplaceScoreFile(table);
  ReleaseHeld();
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

int InsertScores(const std::vector<TScoreRecord>& records)
{
  bool any = false;
  for (const TScoreRecord& record : records)
    if (record.Cash != 0)
      any = true;
  if (!any)
    return 0;

  LockForRewrite(true);
  TScoreRecord table[kScoreRanks];
  ReadRecords(HeldFd, table);
  int entered = 0;
  for (TScoreRecord record : records) {
    if (record.Cash == 0)
      continue;
    CutScoreFields(record);
    if (RankScore(table, record))
      entered++;
  }
  ReplaceScoreFile(table);
  ReleaseHeld();
  return entered;
}

bool InsertScore(TScoreRecord record)
{
  return InsertScores({record}) > 0;
}
