#include "scores/ibbs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "base/command.h"
#include "base/fatal.h"
#include "base/log.h"
#include "base/strutil.h"
#include "scores/config.h"
#include "scores/ids.h"
#include "scores/packet.h"
#include "scores/scores.h"
#include "scores/spool.h"

std::string NewPacketId()
{
  uint8_t bytes[8] = {};
  size_t got = 0;
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    while (got < sizeof bytes) {
      ssize_t n = read(fd, bytes + got, sizeof bytes - got);
      if (n <= 0)
        break;
      got += static_cast<size_t>(n);
    }
    close(fd);
  }
  if (got < sizeof bytes) {
    // No random source: the clock, the process and a count still differ
    // between any two packets of this board.
    static uint32_t count = 0;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t mix = (static_cast<uint64_t>(now.tv_sec) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
                   (static_cast<uint64_t>(getpid()) << 20) ^ ++count;
    for (int i = 0; i < 8; i++)
      bytes[i] = static_cast<uint8_t>(mix >> (8 * i));
  }
  static const char kHex[] = "0123456789abcdef";
  std::string id;
  for (uint8_t b : bytes) {
    id += kHex[b >> 4];
    id += kHex[b & 15];
  }
  return id;
}

bool ExchangeSetUp()
{
  return IbbsEnabled && DirFound(OutgoingDir) && !UploadCommand.empty();
}

// Where this door sends the packet of a result: empty for nowhere.
static std::string OutPathFor(const std::string& id)
{
  if (!ExchangeSetUp())
    return "";
  return AddSlash(OutgoingDir) + PacketName(BbsName, id, PacketPostfix);
}

// ---- Ranking recorded results ------------------------------------------------

struct TRanked {
  std::string Id;
  int Rank;
};

// Under the lock: ranks the recorded results not yet ranked, as one
// commit. With checkIds, a result whose id is remembered is only marked
// ranked (a crash came between its commit and its mark). False with why
// set when the commit could not be made.
static bool RankRecorded(bool checkIds, std::vector<TRanked>& ranked, std::string& why,
                         const std::vector<TResultFile>* known = nullptr)
{
  std::vector<TResultFile> results = ListResultFiles(false, known);
  if (results.empty())
    return true;
  // A record under its own name obeys the rule that it is unranked until a
  // commit marks it; one a sysop made from a log line may hold a result
  // ranked long ago, so its id is looked up.
  for (const TResultFile& result : results)
    if (result.Path != ResultPath(result.Id, false))
      checkIds = true;
  TRememberedIds ids;
  TScoreCommit commit;
  bool fresh = false;
  if (!ReadRankingStart(checkIds ? &ids : nullptr, commit, fresh, why))
    return false;
  commit.TableChanged = fresh;
  std::vector<std::string> seen;
  for (const TResultFile& result : results) {
    bool repeat = IdRemembered(ids, result.Id) ||
                  std::find(seen.begin(), seen.end(), result.Id) != seen.end();
    if (repeat && result.Path != ResultPath(result.Id, false)) {
      // Ranked and sent already: the sysop's copy has nothing left to do.
      unlink(result.Path.c_str());
      continue;
    }
    commit.Records.push_back(NamePart(result.Path));
    commit.RecordFiles.push_back(result);
    if (repeat)
      continue;
    seen.push_back(result.Id);
    commit.Ids.push_back(result.Id);
    TScoreRecord record = result.Record;
    CutScoreFields(record);
    int rank = 0;
    if (record.Cash != 0 && !record.Name.empty() && RankScore(commit.Table, record, &rank))
      commit.TableChanged = true;
    for (TRanked& earlier : ranked)
      if (earlier.Rank >= rank && rank > 0)
        earlier.Rank = earlier.Rank >= kScoreRanks ? 0 : earlier.Rank + 1;
    ranked.push_back({result.Id, rank});
  }
  if (!CommitScores(commit, why)) {
    ranked.clear();
    return false;
  }
  if (fresh)
    LogWarning(std::string(kScoreFileName) + " was missing: a fresh table was made");
  return true;
}

// A ranked result's packet into the outgoing directory. A record made by
// hand (no "out" line) goes where this door's settings say.
static void PlaceRankedFile(TResultFile result)
{
  if (!result.OutGiven)
    result.OutPath = OutPathFor(result.Id);
  // Held while it is placed, so two doors that end together place it
  // once: the second finds it locked, or gone once the lock is its.
  int fd = open(result.Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat held, named;
  if (fd < 0)
    return;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &held) != 0 ||
      stat(result.Path.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
      held.st_dev != named.st_dev) {
    close(fd);
    return;
  }
  std::string why;
  if (!PlaceResultFile(result, why))
    LogWarning("result " + result.Id + " ranked, its packet not yet placed (" + why +
               "): tried again at the next game end or start");
  else if (!result.OutPath.empty())
    LogEvent("packet " + NamePart(result.OutPath) + " exported: " + result.Record.Name + " " +
             IntToText(result.Record.Cash));
  close(fd);
}

// Every ranked result's packet, own (this door's result, known without
// reading it) first: doors that end together each place theirs, and
// find little of the others' left when they look.
static void PlaceRanked(const TResultFile* own = nullptr)
{
  if (own) {
    TResultFile mine = *own;
    mine.Path = ResultPath(own->Id, true);
    mine.Ranked = true;
    PlaceRankedFile(mine);
  }
  for (const TResultFile& result : ListResultFiles(true))
    PlaceRankedFile(result);
}

// A rank the result was given by another door's commit: where the table
// holds it now.
static int RankInTable(const TScoreRecord& record)
{
  TScoreRecord table[kScoreRanks];
  bool fresh = false;
  std::string why;
  if (!ReadCommittedTable(table, fresh, why))
    return 0;
  for (int r = 0; r < kScoreRanks; r++)
    if (SameScoreRecord(table[r], record))
      return r + 1;
  return 0;
}

// A result record no longer under its unranked name: a commit ranked it.
static bool RecordGone(const void* path)
{
  return access(static_cast<const std::string*>(path)->c_str(), F_OK) != 0 && errno == ENOENT;
}

bool RecordResult(TScoreRecord record, int* rank)
{
  if (rank)
    *rank = 0;
  // A game without cash is neither ranked nor sent: nothing to record.
  if (record.Cash <= 0)
    return false;
  CutScoreFields(record);
  TResultFile result;
  result.Id = NewPacketId();
  result.Record = record;
  result.Line = PacketLine(record, result.Id);
  result.OutGiven = true;
  result.OutPath = OutPathFor(result.Id);
  result.Path = ResultPath(result.Id, false);
  std::string why;
  // The directory is flushed by the commit's journal beside the record,
  // before the table changes.
  if (!WriteResultFile(result, why, false)) {
    LogEvent("result not recorded (" + why + "), its packet line: " + result.Line);
    RunError(kIoErrorKind, why);
  }

  // The records waiting now are read before the lock, so the commit under
  // it reads only what came since.
  std::vector<TResultFile> known = ListResultFiles(false);
  std::vector<TRanked> ranked;
  // Doors that end together: the first to hold the lock ranks every
  // result recorded so far in one commit, and the others find their
  // record gone (marked only once a commit is carried out) and go on
  // without the lock.
  bool rankedByAnother = false;
  bool done = LockScoreTableUnless(RecordGone, &result.Path, rankedByAnother, why);
  if (done && !rankedByAnother)
    done = FinishPendingCommit(why) && RankRecorded(false, ranked, why, &known);
  UnlockScoreTable();
  int found = -1;
  for (const TRanked& r : ranked)
    if (r.Id == result.Id)
      found = r.Rank;
  if (done && found < 0)
    found = RankInTable(record);
  if (!done) {
    // No commit flushed the directory: the record is made to last here.
    SyncDirectory(ScoreDir());
    LogEvent("result " + result.Id + " recorded, not ranked yet (" + why +
             "): it is ranked at the next start");
    RunError(kIoErrorKind, why);
  }
  PlaceRanked(&result);
  SendWaitingPackets();
  if (rank)
    *rank = found;
  return found > 0;
}

// ---- Start-up ------------------------------------------------------------------

// NAME.PID.tmp of a process that is gone.
static bool DeadTemp(const std::string& name)
{
  if (!NameMatches(name, "", kTempEnding))
    return false;
  std::string stem = name.substr(0, name.size() - strlen(kTempEnding));
  size_t dot = stem.rfind('.');
  int32_t pid = 0;
  if (dot == std::string::npos || !TryTextToInt(stem.substr(dot + 1), pid) || pid <= 0)
    return false;
  return pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH;
}

// Only the names this door makes: the table's, the journal's, the ids'
// and the records' beside the table, and packets in the outgoing
// directory.
static void RemoveDeadTemps(const std::string& dir, bool packets)
{
  for (const TDirEntry& entry : ListDirectory(dir)) {
    const std::string& name = entry.Name;
    bool ours = packets ? NameMatches(name, kPacketPrefix, kTempEnding)
                        : NameMatches(name, kResultPrefix, kTempEnding) ||
                              NameMatches(name, kScoreFileName, kTempEnding) ||
                              NameMatches(name, kJournalFileName, kTempEnding) ||
                              NameMatches(name, kIdsFileName, kTempEnding);
    if (entry.Regular && ours && DeadTemp(name) && unlink((AddSlash(dir) + name).c_str()) == 0)
      LogWarning("removed " + name + ", left by a process that is gone");
  }
}

void RecoverResults()
{
  RemoveDeadTemps(ScoreDir(), false);
  if (DirFound(OutgoingDir))
    RemoveDeadTemps(OutgoingDir, true);
  std::string why;
  std::vector<TRanked> ranked;
  if (!LockScoreTable(why) || !FinishPendingCommit(why) || !RankRecorded(true, ranked, why)) {
    UnlockScoreTable();
    LogWarning("recorded results not ranked (" + why + "): tried again at the next start");
    return;
  }
  TRememberedIds ids;
  if (LoadRememberedIds(IdsFilePath(), ids) &&
      !PruneRememberedIds(IdsFilePath(), ids, time(nullptr)))
    LogWarning(std::string(kIdsFileName) + " not cut back: " + strerror(errno));
  UnlockScoreTable();
  for (const TRanked& r : ranked)
    LogEvent("result " + r.Id + " recorded before, ranked now: " +
             (r.Rank > 0 ? "rank " + IntToText(r.Rank) : std::string("not ranked")));
  PlaceRanked();
}

// ---- Sending --------------------------------------------------------------------

// A packet that is not whole this long after its last change is damaged:
// this door writes its packets whole and renames them into place.
static const int64_t kTornAfterSeconds = 10;

std::string CommandFailure(int status, const std::string& key)
{
  std::string limit = IntToText(CommandTimeout) + " s";
  std::string text;
  switch (status) {
    case kCommandNotRun: text = "the command could not be started"; break;
    case kCommandCutOff:
      text = "cut off at the limit of " + limit + " (Command_Timeout" +
             (CommandBudgetOpen() ? ", shared by the start's sends and download)" : ")");
      break;
    // Nothing it said matters when the call ended it or it never ran.
    case kCommandStopped: return "ended: the call ended";
    case kCommandNoTime:
      return "not run: the start's Command_Timeout of " + limit + " was used up";
    case kCommandSignalled: text = "the command was ended by a signal"; break;
    case 127:
      text = "exit status 127 (command not found); set " + key + "= (empty) in " +
             kConfigFileName + " to run none";
      break;
    default: text = "exit status " + IntToText(status);
  }
  std::string said = LastCommandErrors();
  return said.empty() ? text : text + "; stderr: " + said;
}

// The packets this door wrote into dir, oldest first (by time, then name).
static std::vector<TDirEntry> WaitingPackets(const std::string& dir)
{
  std::vector<TDirEntry> found;
  for (const TDirEntry& entry : ListDirectory(dir))
    if (entry.Regular && NameMatches(entry.Name, kPacketPrefix, PacketPostfix))
      found.push_back(entry);
  std::stable_sort(found.begin(), found.end(), [](const TDirEntry& a, const TDirEntry& b) {
    return a.Changed.tv_sec < b.Changed.tv_sec;
  });
  return found;
}

enum TTake { tkMine, tkBusy, tkTorn };

// Opens a waiting packet for sending: locked by this process alone, still
// under its name, and whole (its line ended).
static TTake TakeWaiting(const std::string& path, int& fd)
{
  fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return tkBusy;
  struct stat held, named;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &held) != 0 ||
      stat(path.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
      held.st_dev != named.st_dev || !S_ISREG(held.st_mode)) {
    close(fd);
    return tkBusy;
  }
  char last = 0;
  if (held.st_size > 0 && pread(fd, &last, 1, held.st_size - 1) == 1 && last == '\n')
    return tkMine;
  close(fd);
  return time(nullptr) - held.st_mtime >= kTornAfterSeconds ? tkTorn : tkBusy;
}

int SendWaitingPackets()
{
  if (!ExchangeSetUp())
    return 0;
  std::string dir = AddSlash(OutgoingDir);
  std::vector<TDirEntry> waiting = WaitingPackets(dir);
  int left = static_cast<int>(waiting.size());
  if (left == 0)
    return 0;
  int64_t limitMs = static_cast<int64_t>(CommandTimeout) * 1000;
  for (const TDirEntry& packet : waiting) {
    std::string path = dir + packet.Name;
    int fd = -1;
    TTake take = TakeWaiting(path, fd);
    if (take == tkTorn) {
      std::string aside = path + ".torn";
      if (rename(path.c_str(), aside.c_str()) == 0) {
        left--;
        LogWarning("packet " + packet.Name + " is empty or torn: moved aside to " +
                   NamePart(aside) + "; its result is in the table but not sent");
      }
      continue;
    }
    if (take != tkMine)
      continue;
    int status = RunCommandWords(CommandWords(UploadCommand, path), limitMs);
    if (status == 0) {
      EraseFile(path);
      close(fd);
      left--;
      LogEvent("packet " + packet.Name + " sent");
      continue;
    }
    close(fd);
    LogWarning("packet " + packet.Name + " not sent: " + CommandFailure(status, "Upload_Command"));
    break;
  }
  if (left > 0) {
    LogEvent("packets waiting in " + dir + ": " + IntToText(left));
    time_t now = time(nullptr);
    std::vector<TDirEntry> still = WaitingPackets(dir);
    if (!still.empty() && now - still.front().Changed.tv_sec > kPacketWaitWarnSeconds)
      LogWarning("packet " + still.front().Name + " has waited " +
                 IntToText(static_cast<int32_t>((now - still.front().Changed.tv_sec) / 3600)) +
                 " hours: check the upload command");
  }
  return left;
}
