// The incoming side of the exchange: whole packets only, read into memory,
// every new id ranked in one commit, then the packets deleted. Two nodes
// that read one packet together rank it once: the second finds its ids
// remembered under the table's lock.
#include "scores/ibbs_import.h"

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
#include <unordered_set>

#include "base/command.h"
#include "base/fatal.h"
#include "base/log.h"
#include "base/strutil.h"
#include "scores/config.h"
#include "scores/ibbs.h"
#include "scores/ids.h"
#include "scores/packet.h"
#include "scores/scores.h"

int64_t SettleMsFromText(const char* text)
{
  int32_t ms = 0;
  if (text && *text && TryTextToInt(text, ms) && ms >= 0 && ms <= kDefaultSettleMs)
    return ms;
  return kDefaultSettleMs;
}

// Read at start-up, as the console reads BRENNICK_MINUTE_MS.
int64_t PacketSettleMs = SettleMsFromText(getenv("BRENNICK_SETTLE_MS"));
bool Importing = false;

static const int64_t kImportAskMs = 100;

// Closes the import lock on every way out, the run-time error's included
// (the kernel would, at the exit).
struct TFdCloser {
  int Fd;
  ~TFdCloser()
  {
    if (Fd >= 0)
      close(Fd);
  }
};

static int64_t MonotonicMs()
{
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// ---- Claims ----------------------------------------------------------------

static const char kClaimEnding[] = ".claim";
static const unsigned kRenameNoReplace = 1;  // the kernel's RENAME_NOREPLACE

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
  std::vector<std::string> stale;
  for (const TDirEntry& entry : ListDirectory(dir)) {
    const std::string& name = entry.Name;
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

static bool OldEnough(const struct timespec& changed)
{
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  int64_t ageMs = (static_cast<int64_t>(now.tv_sec) - changed.tv_sec) * 1000 +
                  (now.tv_nsec - changed.tv_nsec) / 1000000;
  return ageMs >= PacketSettleMs;
}

// The packets of IncomingDir: plain files matching "*" + PacketPostfix
// that do not begin with a dot.
static std::vector<TDirEntry> PacketEntries(const std::string& dir)
{
  std::vector<TDirEntry> entries;
  for (const TDirEntry& entry : ListDirectory(dir))
    if (entry.Regular && entry.Name[0] != '.' && NameMatches(entry.Name, "", PacketPostfix))
      entries.push_back(entry);
  return entries;
}

struct TTaken {
  std::string Name, Path;
  TPacketText Text;
  int Ranked = 0, Entered = 0, Repeats = 0;
};

// Reads and takes apart one packet. False when it is not taken (gone, not
// whole yet, unreadable: moved aside).
static bool TakePacket(const std::string& dir, const TDirEntry& entry, TTaken& taken,
                       std::vector<std::string>& log)
{
  const std::string& name = entry.Name;
  std::string path = dir + name;
  // Judged by the listing first, so a packet still being written is
  // seldom renamed under its writer; what was read decides.
  if (entry.Size == 0 || !OldEnough(entry.Changed)) {
    log.push_back("packet " + name + " not whole yet: left for the next start");
    return false;
  }
  std::string text;
  if (!ReadTextFile(path, text)) {
    if (errno == ENOENT)
      return false;  // taken by another node meanwhile
    std::string why = strerror(errno);
    std::string aside = path + ".unreadable";
    if (RenameNoReplace(path, aside))
      LogWarning("packet " + name + " cannot be read (" + why + "): moved aside to " +
                 NamePart(aside));
    else
      LogWarning("packet " + name + " cannot be read (" + why + ") nor moved aside (" +
                 strerror(errno) + "): left for the next start");
    return false;
  }
  bool capped = text.size() >= kMaxFileBytes;
  if (capped) {
    // Only whole lines of what was read count.
    size_t end = text.find_last_of("\r\n");
    text.resize(end == std::string::npos ? 0 : end + 1);
    LogWarning("packet " + name + ": bytes past the first " + IntToText(kMaxFileBytes) +
               " skipped");
  }
  taken.Name = name;
  taken.Text = ParsePacketText(name, text);
  if (!(taken.Text.Whole || capped)) {
    log.push_back("packet " + name + " not whole yet: left for the next start");
    return false;
  }
  taken.Path = path;
  if (taken.Text.Skipped > 0)
    LogWarning("packet " + name + ": " + IntToText(taken.Text.Skipped) + " records past the first " +
               IntToText(kPacketRecordCap) + " skipped");
  return true;
}

// One commit for every record of every packet taken: the ids not
// remembered are ranked, and the table replaced only when one entered.
static bool RankTaken(std::vector<TTaken>& packets, std::string& why)
{
  if (!LockScoreTable(why) || !FinishPendingCommit(why))
    return false;
  TRememberedIds ids;
  TScoreCommit commit;
  bool fresh = false;
  if (!ReadRankingStart(&ids, commit, fresh, why))
    return false;
  std::unordered_set<std::string> seen;
  bool entered = false;
  for (TTaken& packet : packets) {
    for (const TPacketLine& line : packet.Text.Lines) {
      if (IdRemembered(ids, line.Id) || !seen.insert(line.Id).second) {
        packet.Repeats++;
        continue;
      }
      commit.Ids.push_back(line.Id);
      packet.Ranked++;
      TScoreRecord record = line.Record;
      CutScoreFields(record);
      if (record.Cash != 0 && RankScore(commit.Table, record)) {
        packet.Entered++;
        entered = true;
      }
    }
  }
  commit.TableChanged = entered;
  return CommitScores(commit, why);
}

// ImportScores but for Importing, which it sets around this.
static bool ImportNow()
{
  if (!DirFound(IncomingDir))
    return false;
  // Nodes whose menus start together: the first imports, the others go on
  // at once and leave the packets to it. Where the lock cannot be made,
  // each node imports and the ids keep every record ranked once.
  int importLock = open(ImportLockPath().c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (importLock >= 0 && flock(importLock, LOCK_EX | LOCK_NB) != 0) {
    close(importLock);
    return false;
  }
  TFdCloser closer{importLock};
  std::string dir = AddSlash(IncomingDir);
  RecoverClaims(dir);
  if (!DownloadCommand.empty()) {
    int status = RunExternal(DownloadCommand, static_cast<int64_t>(CommandTimeout) * 1000);
    if (status != 0)
      LogWarning("download command: " + CommandFailure(status, "Download_Command"));
  }
  std::vector<TDirEntry> entries = PacketEntries(dir);
  if (entries.empty())
    return false;
  // The lines of the log, written together at the end.
  std::vector<std::string> log;
  int64_t start = MonotonicMs(), asked = start;
  WatchAllowsWork(0);
  std::vector<TTaken> packets;
  for (size_t i = 0; i < entries.size(); i++) {
    // The caller is asked after every kImportAskMs of work, so a hangup is
    // honoured well within a second; a short import simply finishes.
    int64_t now = MonotonicMs();
    if (now - asked >= kImportAskMs && (asked = now, !WatchAllowsWork(now - start))) {
      log.push_back("import stopped at hangup: " +
                    IntToText(static_cast<int32_t>(entries.size() - i)) +
                    " packets left for the next start");
      break;
    }
    TTaken taken;
    if (TakePacket(dir, entries[i], taken, log))
      packets.push_back(std::move(taken));
  }
  bool tagged = false;
  bool anyLines = std::any_of(packets.begin(), packets.end(),
                              [](const TTaken& p) { return !p.Text.Lines.empty(); });
  if (!anyLines) {
    // Nothing to rank: the table and the ids are not touched.
    for (const TTaken& packet : packets)
      EraseFile(packet.Path);
    for (const TTaken& packet : packets) {
      tagged = tagged || packet.Text.Tagged;
      log.push_back("packet " + packet.Name +
                    " imported: 0 records ranked (0 entered the table), 0 skipped as ranked before");
    }
  } else {
    std::string why;
    bool ok = RankTaken(packets, why);
    UnlockScoreTable();
    if (!ok) {
      // The packets stay for the next start.
      WatchAllowsWork(-1);
      LogEvents(log);
      RunError(kIoErrorKind, why);
    }
    // Deleted once their records are committed: a packet still here after
    // a crash is read again, and its ids are known by then.
    for (const TTaken& packet : packets)
      EraseFile(packet.Path);
    for (const TTaken& packet : packets) {
      // A packet of repeats only brings nothing new to announce.
      if (packet.Text.Tagged && (packet.Repeats == 0 || packet.Ranked > 0))
        tagged = true;
      log.push_back("packet " + packet.Name + " imported: " + IntToText(packet.Ranked) +
                    " records ranked (" + IntToText(packet.Entered) + " entered the table), " +
                    IntToText(packet.Repeats) + " skipped as ranked before");
    }
  }
  LogEvents(log);
  WatchAllowsWork(-1);
  return tagged;
}

// Importing and the start's budget end on every way out, the run-time
// error's included (a test catches it and goes on).
struct TImportingNow {
  TImportingNow() { Importing = true; }
  ~TImportingNow() { Importing = false; }
};
struct TBudgetNow {
  explicit TBudgetNow(int64_t limitMs) { OpenCommandBudget(limitMs); }
  ~TBudgetNow() { CloseCommandBudget(); }
};

bool ImportScores()
{
  TImportingNow importing;
  return ImportNow();
}

bool ExchangeAtStart()
{
  TBudgetNow budget(static_cast<int64_t>(CommandTimeout) * 1000);
  SendWaitingPackets();
  return ImportScores();
}
