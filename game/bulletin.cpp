#include "game/bulletin.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "base/durable.h"
#include "base/home.h"
#include "base/log.h"
#include "base/strutil.h"
#include "scores/config.h"

std::string BulletinDirPath()
{
  if (BulletinDir.empty())
    return "";
  if (BulletinDir.find('/') == std::string::npos)
    return HomeDir + BulletinDir + "/";
  return AddSlash(BulletinDir);
}

// The whole of a small file; false when there is none or it cannot be read.
static bool ReadWhole(const std::string& path, std::string& text)
{
  text.clear();
  int fd = OpenRegularFile(path);
  if (fd < 0)
    return false;
  char buf[8192];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0)
      text.append(buf, n);
  close(fd);
  return n == 0;
}

// text under dir + name: unchanged, or written whole to a temporary name
// beside it and renamed over it. Empty, or why not.
static std::string WriteBulletin(const std::string& dir, const std::string& name,
                                 const std::string& text)
{
  const std::string path = dir + name;
  std::string old;
  if (ReadWhole(path, old) && old == text)
    return "";
  // A dot name, left out of directory listings; it lives for moments. The
  // directory isn't flushed: a bulletin lost to a crash is written again at
  // the next change of the table.
  const std::string temp = dir + "." + name + "." + std::to_string(getpid()) + kTempEnding;
  // Removed first: whatever stands there, a link to another file included,
  // is never written through.
  unlink(temp.c_str());
  std::string why;
  ReplaceFileDurablyVia(path, temp, text, why, -1, false);
  return why;
}

bool WriteBulletins()
{
  const std::string dir = BulletinDirPath();
  if (dir.empty())
    return false;
  // Nodes take turns: each reads the table once it holds the directory, so
  // the last to write has read the latest table.
  int lock = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock < 0) {
    LogWarning("bulletin directory " + dir + ": " + strerror(errno) + "; no bulletins written");
    return false;
  }
  while (flock(lock, LOCK_EX) < 0 && errno == EINTR) {
  }
  TScoreRecord table[kScoreRanks];
  // No table (after RESET, until the next start makes one) is an empty one.
  if (FileFound(ScoreFilePath()))
    ReadScoreTable(table);
  const struct {
    const char* Name;
    std::string Text;
  } bulletins[] = {{kBulletinAnsiName, BulletinAnsi(table, BbsName)},
                   {kBulletinAsciiName, BulletinAscii(table, BbsName)},
                   {kBulletinHtmlName, BulletinHtml(table, BbsName)}};
  bool all = true;
  for (const auto& b : bulletins) {
    std::string why = WriteBulletin(dir, b.Name, b.Text);
    if (!why.empty()) {
      LogWarning("bulletin " + dir + b.Name + " not written: " + why);
      all = false;
    }
  }
  close(lock);
  return all;
}
