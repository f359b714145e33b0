/*
 * Builds the paths of the table and its companion files, following the table's links afresh on
 * each call, so a changed link moves them all.
 */
#include "scores/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "base/home.h"
#include "base/strutil.h"
#include "scores/ids.h"

// Links followed from the table's name before it counts as a loop.
static const int kMaxLinkHops = 40;

std::string ScoreFilePath()
{
  return HomeDir + kScoreFileName;
}

std::string ScoreTablePath()
{
  std::string path = ScoreFilePath();
  for (int hop = 0; hop < kMaxLinkHops; hop++) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
      return path;
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    // readlink writes no ending zero, so the string below is built from n.
    if (n <= 0)
      return path;
    std::string link(target, n);
    // A relative target starts at the link's own directory: "/a/t" leading to "../b/t" becomes
    // "/a/../b/t".
    path = link[0] == '/' ? link : DirPart(path) + link;
  }
  // After 40 links the path reached so far is returned, with no error.
  return path;
}

std::string ScoreDir()
{
  std::string dir = DirPart(ScoreTablePath());
  return dir.empty() ? "./" : dir;
}

std::string LockFilePath()
{
  return ScoreDir() + kLockFileName;
}

std::string TurnLockPath()
{
  return ScoreDir() + kTurnLockFileName;
}

std::string JournalPath()
{
  return ScoreDir() + kJournalFileName;
}

std::string ImportLockPath()
{
  return ScoreDir() + kImportLockFileName;
}

std::string IdsFilePath()
{
  return ScoreDir() + kIdsFileName;
}
