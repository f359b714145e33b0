/*
 * Carries each replacement through temporary file, flush and rename in that order, so the name
 * never points at bytes not yet flushed. The first failing step skips the rest, and its errno is
 * saved before the cleanup can change it. The directory flush comes last because it makes the
 * rename itself last.
 */
#include "base/durable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "base/strutil.h"

std::string TempPathFor(const std::string& path)
{
  // Two processes replacing the same path get different names; two calls in one process share one.
  return path + "." + std::to_string(getpid()) + kTempEnding;
}

// Only root may give a file away: for anyone else the owner stays theirs,
// and the group too unless they are in it.
static bool KeepOwnerAndMode(int fd, int keep)
{
  struct stat old;
  if (keep < 0)
    return true;
  if (fstat(keep, &old) != 0)
    return false;
  if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    if (errno != EPERM)
      return false;
    if (fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM)
      return false;
  }
  // The mode comes after the owner because fchown can clear the set-user-ID and set-group-ID bits;
  // 07777 drops the file type from st_mode.
  return fchmod(fd, old.st_mode & 07777) == 0;
}

bool SyncDirectory(const std::string& dir)
{
  int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return false;
  bool ok = fsync(fd) == 0;
  int err = errno;
  close(fd);
  errno = err;
  return ok;
}

bool ReplaceFileDurably(const std::string& path, const std::string& bytes, std::string& why,
                        int keep, bool syncDir)
{
  return ReplaceFileDurablyVia(path, TempPathFor(path), bytes, why, keep, syncDir);
}

bool ReplaceFileDurablyVia(const std::string& path, const std::string& temp,
                           const std::string& bytes, std::string& why, int keep, bool syncDir)
{
  // A link planted in the temp file's place is never followed.
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    why = NamePart(temp) + ": " + strerror(errno);
    return false;
  }
  bool ok =
      KeepOwnerAndMode(fd, keep) && WriteAllBytes(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
  int err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    why = NamePart(path) + ": " + strerror(err);
    errno = err;
    return false;
  }
  // The rename is already done here: on false, path holds the new bytes and no temporary file
  // remains.
  if (syncDir && !SyncDirectory(DirPart(path))) {
    why = NamePart(path) + ": " + strerror(errno) + " (flushing its directory)";
    return false;
  }
  return true;
}
