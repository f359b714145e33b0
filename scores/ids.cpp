/*
 * Keeps ids in a text file and in memory, as a set for lookups and a list for order and times.
 * Loading fills both, and pruning rewrites the file from the list. Appending writes to the file
 * alone, so the ids handed to a prune must already hold what was appended, or the rewrite drops
 * it.
 */
#include "scores/ids.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "base/durable.h"
#include "base/strutil.h"

static const int64_t kDaySeconds = 24 * 60 * 60;

bool LoadRememberedIds(const std::string& path, TRememberedIds& ids)
{
  ids.Set.clear();
  ids.Entries.clear();
  // O_NONBLOCK keeps the open from waiting when the name is a FIFO; the S_ISREG test below then
  // turns it down.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOENT;
  struct stat info;
  std::string text;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ReadAllBytes(fd, text);
  int err = errno;
  close(fd);
  if (!ok) {
    errno = err;
    return false;
  }
  // The last line counts only when it is ended.
  size_t end = text.rfind('\n');
  text.resize(end == std::string::npos ? 0 : end + 1);
  size_t at = 0;
  while (at < text.size()) {
    std::string line = NextLine(text, at);
    TRememberedEntry entry;
    entry.Id = WordAt(1, line, ' ');
    std::string when = WordAt(2, line, ' ');
    int64_t seconds = 0;
    for (char ch : when) {
      // The limit is tested before the multiplication, so seconds cannot overflow. A stray
      // character or an overlong number makes the time 0, but the id still counts.
      if (ch < '0' || ch > '9' || seconds > (int64_t(1) << 40)) {
        seconds = 0;
        break;
      }
      seconds = seconds * 10 + (ch - '0');
    }
    entry.Time = seconds;
    if (entry.Id.empty())
      continue;
    ids.Set.insert(entry.Id);
    ids.Entries.push_back(entry);
  }
  return true;
}

bool IdRemembered(const TRememberedIds& ids, const std::string& id)
{
  return ids.Set.count(id) != 0;
}

bool AppendRememberedIds(const std::string& path, const std::vector<std::string>& more,
                         int64_t now)
{
  if (more.empty())
    return true;
  int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0)
    return false;
  std::string text;
  struct stat info;
  // Starts as a line end, so an empty file or a failed pread adds no extra one.
  char last = '\n';
  bool ok = fstat(fd, &info) == 0;
  // A line cut short by a crash is ended first, so the next id is not
  // glued to it.
  if (ok && info.st_size > 0 && pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n')
    text = "\n";
  for (const std::string& id : more)
    text += id + " " + std::to_string(now) + "\n";
  ok = ok && WriteAllBytes(fd, text.data(), text.size()) && fsync(fd) == 0;
  int err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  errno = err;
  return ok;
}

std::vector<TRememberedEntry> KeptRememberedIds(const std::vector<TRememberedEntry>& entries,
                                                int64_t now)
{
  std::vector<TRememberedEntry> kept;
  // With 70000 entries newest is 4464: entries from there on stay whatever their age, earlier ones
  // only when their time is known and under 5184000 seconds old.
  size_t newest = entries.size() > kRememberedIds ? entries.size() - kRememberedIds : 0;
  for (size_t i = 0; i < entries.size(); i++)
    if (i >= newest || (entries[i].Time > 0 && now - entries[i].Time < kRememberedDays * kDaySeconds))
      kept.push_back(entries[i]);
  return kept;
}

bool PruneRememberedIds(const std::string& path, TRememberedIds& ids, int64_t now)
{
  if (ids.Entries.size() < static_cast<size_t>(kRememberedIds) + kRememberedSlack)
    return true;
  std::vector<TRememberedEntry> kept = KeptRememberedIds(ids.Entries, now);
  // Of 100000 entries, 70000 kept would free less than the slack, so nothing is written; 65536
  // kept frees 34464 and the rewrite goes ahead.
  if (kept.size() + kRememberedSlack > ids.Entries.size())
    return true;  // most are young: the file stays until they are not
  std::string text;
  for (const TRememberedEntry& entry : kept)
    text += entry.Id + (entry.Time > 0 ? " " + std::to_string(entry.Time) : "") + "\n";
  // The file keeps its owner, group and mode; the directory is flushed by
  // the next commit's rename, and a prune lost to a crash is done again.
  int keep = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  std::string why;
  bool ok = ReplaceFileDurably(path, text, why, keep, false);
  int err = errno;
  if (keep >= 0)
    close(keep);
  if (!ok) {
    errno = err;
    return false;
  }
  // Memory changes only after the file did, so a failed replace leaves the two agreeing.
  ids.Entries = kept;
  ids.Set.clear();
  for (const TRememberedEntry& entry : kept)
    ids.Set.insert(entry.Id);
  return true;
}
