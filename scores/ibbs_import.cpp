// The incoming side of the exchange: whole packets only, each claimed by
// one node, each id ranked once, and the remembered ids beside the table.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/command.h"
#include "base/fatal.h"
#include "base/home.h"
#include "base/log.h"
#include "base/strutil.h"
#include "scores/config.h"
#include "scores/ibbs.h"

int64_t PacketSettleMs = 3000;

[[noreturn]] static void PacketError(const std::string& name, int err)
{
  RunError(kIoErrorKind, name + ": " + strerror(err));
}

// ---- Remembered ids ------------------------------------------------------

// Beside the file the table's name leads to, so installations that share
// one table by a link share its ids too, and never rank a packet twice.
std::string IdsFilePath()
{
  return DirPart(ScoreTablePath()) + kIdsFileName;
}

bool OpenRememberedIds(TRememberedIds& ids)
{
  ids.Ids.clear();
  ids.Fd = open(IdsFilePath().c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (ids.Fd < 0) {
    LogWarning(std::string(kIdsFileName) + ": " + strerror(errno) +
               "; no ids remembered, so a packet that comes again may rank again");
    return false;
  }
  struct stat info;
  while (flock(ids.Fd, LOCK_EX) != 0 && errno == EINTR) {}
  if (fstat(ids.Fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    CloseRememberedIds(ids);
    return false;
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t n = read(ids.Fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    text.append(buffer, static_cast<size_t>(n));
  }
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos)
      break;  // a line cut short by a crash is no id
    if (end > at && end - at <= kPacketIdMax)
      ids.Ids.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return true;
}

bool IdRemembered(const TRememberedIds& ids, const std::string& id)
{
  return std::find(ids.Ids.rbegin(), ids.Ids.rend(), id) != ids.Ids.rend();
}

void AddRememberedIds(TRememberedIds& ids, const std::vector<std::string>& more)
{
  if (ids.Fd < 0 || more.empty())
    return;
  std::string text;
  for (const std::string& id : more) {
    ids.Ids.push_back(id);
    text += id + "\n";
  }
  bool written;
  if (ids.Ids.size() >= 2 * static_cast<size_t>(kRememberedIds)) {
    ids.Ids.erase(ids.Ids.begin(), ids.Ids.end() - kRememberedIds);
    text.clear();
    for (const std::string& id : ids.Ids)
      text += id + "\n";
    // Written over the old ids before the file is cut, so a crash between
    // the two leaves the kept ids in place rather than none.
    written = WriteAllBytes(ids.Fd, text.data(), text.size(), 0) &&
              ftruncate(ids.Fd, static_cast<off_t>(text.size())) == 0;
  } else {
    // A line cut short by a crash is ended first, so the next id is not
    // glued to it.
    struct stat info;
    char last = '\n';
    written = fstat(ids.Fd, &info) == 0;
    if (written && info.st_size > 0 && pread(ids.Fd, &last, 1, info.st_size - 1) == 1 &&
        last != '\n')
      text.insert(0, "\n");
    written = written && WriteAllBytes(ids.Fd, text.data(), text.size(), info.st_size);
  }
  if (!written)
    LogWarning(std::string(kIdsFileName) + ": " + strerror(errno) + "; ids not remembered");
}

void CloseRememberedIds(TRememberedIds& ids)
{
  if (ids.Fd >= 0)
    close(ids.Fd);  // and the lock with it
  ids.Fd = -1;
}

// ---- Reading packets -----------------------------------------------------

// The names in dir that match "*" + PacketPostfix and are plain files, in
// name order. Dot-files, directories, devices, pipes and sockets are left
// out.
static std::vector<std::string> PacketNames(const std::string& dir)
{
  std::vector<std::string> names;
  DIR* search = opendir(dir.c_str());
  if (search == nullptr)
    return names;
  while (struct dirent* entry = readdir(search)) {
    std::string name = entry->d_name;
    if (name.empty() || name[0] == '.')
      continue;
    if (name.size() < PacketPostfix.size() ||
        name.compare(name.size() - PacketPostfix.size(), PacketPostfix.size(), PacketPostfix) != 0)
      continue;
    struct stat info;
    if (stat((dir + name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
      names.push_back(name);
  }
  closedir(search);
  std::sort(names.begin(), names.end());
  return names;
}

struct TPacketLine {
  TScoreRecord Record;
  std::string Id;
};

// One packet line: decoded, cut to 255, and taken when it carries the tag.
static void TakePacketLine(const std::string& line, std::vector<TPacketLine>& lines, bool& tagged)
{
  std::string text = CutText(DecodeBase64(line), kMaxText);
  if (text.compare(0, 5, kPacketTag) != 0)
    return;
  tagged = true;
  TScoreRecord record = RecordFromLine(text);
  if (!record.Name.empty())
    lines.push_back({record, PacketIdOf(text)});
}

// Reads every line of an open packet: LF, CR LF or CR end a line, and
// only the first 255 characters of a longer line count. whole: there is
// a last byte and it ends a line; an empty file may be one whose writer
// has not written yet. False on a read error, with errno set.
static bool ReadPacketLines(int fd, std::vector<TPacketLine>& lines, bool& tagged, bool& whole)
{
  char buffer[4096];
  std::string line;
  bool afterCr = false, pending = false, any = false;
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    if (n == 0)
      break;
    any = true;
    for (ssize_t i = 0; i < n; i++) {
      char ch = buffer[i];
      if (ch == '\n' && afterCr) {
        afterCr = false;
        continue;
      }
      afterCr = ch == '\r';
      if (ch == '\n' || ch == '\r') {
        TakePacketLine(line, lines, tagged);
        line.clear();
        pending = false;
        continue;
      }
      pending = true;
      if (line.size() < kMaxText)
        line += ch;
    }
  }
  whole = any && !pending;
  return true;
}

// ---- Claims ----------------------------------------------------------------

static const char kClaimEnding[] = ".claim";
static const unsigned kRenameNoReplace = 1;  // the kernel's RENAME_NOREPLACE

// The claim this process holds, renamed back if the program ends before
// the packet is done with (a table that cannot be rewritten ends it).
static std::string HeldClaim, HeldPath;

static void ReturnHeldClaim()
{
  if (!HeldClaim.empty())
    rename(HeldClaim.c_str(), HeldPath.c_str());
  HeldClaim.clear();
}

// Returns the claim on every way out of ImportPacket but the last, the
// run-time error's included.
struct TClaimGuard {
  ~TClaimGuard() { ReturnHeldClaim(); }
};

// Renames from to to only when to is not there; false with errno EEXIST
// when it is. Where the kernel or the file system has no such rename, a
// hard link and an unlink do the same.
static bool RenameNoReplace(const std::string& from, const std::string& to)
{
#ifdef SYS_renameat2
  if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), kRenameNoReplace) == 0)
    return true;
  if (errno != ENOSYS && errno != EINVAL)
    return false;
#endif
  if (link(from.c_str(), to.c_str()) != 0)
    return false;
  unlink(from.c_str());
  return true;
}

// ".NAME.PID.claim" left by a process that is gone goes back to NAME; when
// NAME has come again meanwhile, to PID-NAME, so neither is lost. When
// both are taken, the claim waits for the next start.
static void RecoverClaims(const std::string& dir)
{
  DIR* search = opendir(dir.c_str());
  if (search == nullptr)
    return;
  std::vector<std::string> stale;
  while (struct dirent* entry = readdir(search)) {
    std::string name = entry->d_name;
    size_t endLen = sizeof kClaimEnding - 1;
    if (name.size() < 1 + endLen + 2 || name[0] != '.' ||
        name.compare(name.size() - endLen, endLen, kClaimEnding) != 0)
      continue;
    std::string inner = name.substr(1, name.size() - 1 - endLen);
    size_t dot = inner.rfind('.');
    if (dot == std::string::npos || dot == 0)
      continue;
    int32_t pid = 0;
    if (!TryTextToInt(inner.substr(dot + 1), pid) || pid <= 0)
      continue;
    if (pid != getpid() && (kill(pid, 0) == 0 || errno != ESRCH))
      continue;
    stale.push_back(name);
  }
  closedir(search);
  for (const std::string& name : stale) {
    std::string inner = name.substr(1, name.size() - sizeof kClaimEnding);
    size_t dot = inner.rfind('.');
    std::string original = inner.substr(0, dot);
    std::string target = dir + original;
    bool back = RenameNoReplace(dir + name, target);
    if (!back && errno == EEXIST) {
      target = dir + inner.substr(dot + 1) + "-" + original;
      back = RenameNoReplace(dir + name, target);
    }
    if (back)
      LogWarning("claim " + name + " of a process that is gone renamed back to " +
                 target.substr(dir.size()));
    else
      LogWarning("claim " + name + " of a process that is gone not renamed back: " +
                 strerror(errno) + "; tried again at the next start");
  }
}

static bool OldEnough(const struct stat& info)
{
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  int64_t ageMs = (static_cast<int64_t>(now.tv_sec) - info.st_mtim.tv_sec) * 1000 +
                  (now.tv_nsec - info.st_mtim.tv_nsec) / 1000000;
  return ageMs >= PacketSettleMs;
}

// Claims a packet by renaming it to a dot-name of this process, which the
// mask no longer matches, reads it, ranks the records whose ids are new
// and deletes it. A packet that another node claimed first is gone and
// passed over; one that is not whole yet goes back under its name.
// Looked at under its own name before the claim, so a packet still being
// written is never renamed under its writer.
static bool LooksWhole(const std::string& path)
{
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return true;  // the claim and the read that follow report it
  struct stat info;
  bool whole = true;  // what is not a plain file is for the steps after
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    whole = OldEnough(info) && info.st_size > 0;
    char last = 0;
    if (whole)
      whole = pread(fd, &last, 1, info.st_size - 1) == 1 && (last == '\n' || last == '\r');
  }
  close(fd);
  return whole;
}

static void ImportPacket(const std::string& dir, const std::string& name, TRememberedIds& ids,
                         bool haveIds, bool& tagged)
{
  std::string path = dir + name;
  if (!LooksWhole(path)) {
    LogEvent("packet " + name + " not whole yet: left for the next start");
    return;
  }
  std::string claimed = dir + "." + name + "." + std::to_string(getpid()) + kClaimEnding;
  if (rename(path.c_str(), claimed.c_str()) != 0)
    return;
  HeldClaim = claimed;
  HeldPath = path;
  TClaimGuard guard;

  int fd = open(claimed.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    PacketError(name, errno);
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return;
  }
  std::vector<TPacketLine> lines;
  bool whole = false, seenTag = false;
  if (!ReadPacketLines(fd, lines, seenTag, whole)) {
    int err = errno;
    close(fd);
    PacketError(name, err);
  }
  close(fd);
  if (!whole || !OldEnough(info)) {
    LogEvent("packet " + name + " not whole yet: left for the next start");
    return;
  }

  std::vector<TScoreRecord> records;
  std::vector<std::string> newIds;
  int skipped = 0;
  for (const TPacketLine& line : lines) {
    if (!line.Id.empty() && haveIds &&
        (IdRemembered(ids, line.Id) ||
         std::find(newIds.begin(), newIds.end(), line.Id) != newIds.end())) {
      skipped++;
      continue;
    }
    records.push_back(line.Record);
    if (!line.Id.empty())
      newIds.push_back(line.Id);
  }
  // A packet of repeats only brings nothing new to announce.
  if (seenTag && (skipped == 0 || !records.empty()))
    tagged = true;
  int entered = InsertScores(records);
  AddRememberedIds(ids, newIds);
  EraseFile(claimed);
  HeldClaim.clear();
  LogEvent("packet " + name + " imported: " + IntToText(static_cast<int32_t>(records.size())) +
           " records ranked (" + IntToText(entered) + " entered the table), " + IntToText(skipped) +
           " skipped as ranked before");
}

bool ImportScores()
{
  if (!DirFound(IncomingDir))
    return false;
  static bool atExit = false;
  if (!atExit) {
    atExit = true;
    std::atexit(ReturnHeldClaim);
  }
  std::string dir = AddSlash(IncomingDir);
  RecoverClaims(dir);
  if (!DownloadCommand.empty()) {
    int status = RunExternal(DownloadCommand, static_cast<int64_t>(CommandTimeout) * 1000);
    if (status == kCommandCutOff)
      LogWarning("download command cut off at the limit of " + IntToText(CommandTimeout) +
                 " s (Command_Timeout)");
    else if (status != 0 && status != kCommandNotRun)
      LogWarning("download command failed: " +
                 (status >= 0 ? "exit status " + IntToText(status) : std::string("ended")));
  }
  std::vector<std::string> names = PacketNames(dir);
  if (names.empty())
    return false;
  bool tagged = false;
  TRememberedIds ids;
  bool haveIds = OpenRememberedIds(ids);
  for (const std::string& name : names)
    ImportPacket(dir, name, ids, haveIds, tagged);
  CloseRememberedIds(ids);
  return tagged;
}
