// The trace of the console's waits, for benchmarks.
#include "term/trace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "term/console_internal.h"

// BRENNICK_TRACE, a file descriptor number or a file path: at every wait
// one line goes there, the wait's kind, its milliseconds and the counters
// so far, so a benchmark can cut the terminal stream into frames. Looked
// at once; costs one test per wait when unset. A held line (a pause that
// is no wait and sent nothing) goes out with the next line that is not:
// a picture paced at a zero pause would otherwise cost a write a byte,
// and the time taken would change what the tick sends.
void TraceWait(const char* kind, int ms, bool held)
{
  // Plain storage: the last line is written from an exit handler, after
  // objects with destructors may be gone.
  static char heldLines[4096];
  static size_t heldSize = 0;
  static int traceFd = -2;
  if (traceFd == -1)
    return;
  if (traceFd == -2) {
    traceFd = -1;
    const char* name = getenv("BRENNICK_TRACE");
    long fd;
    if (EnvNumber("BRENNICK_TRACE", fd))
      traceFd = fd >= 0 && fd < 65536 && fcntl(static_cast<int>(fd), F_GETFD) >= 0
                    ? static_cast<int>(fd)
                    : -1;
    else if (name && *name)
      traceFd = open(name, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (traceFd < 0)
      return;
    fcntl(traceFd, F_SETFD, FD_CLOEXEC);  // not handed to external commands
  }
  const TConsoleStats& s = Layer.Stats;
  char line[160];
  int n = snprintf(
      line, sizeof line, "%s %d %llu %llu %llu %llu\n", kind, ms,
      static_cast<unsigned long long>(s.BytesIn), static_cast<unsigned long long>(s.BytesOut),
      static_cast<unsigned long long>(s.WriteCalls), static_cast<unsigned long long>(s.Waits));
  size_t size = static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof line) - 1));
  memcpy(heldLines + heldSize, line, size);
  heldSize += size;
  if (held && heldSize + sizeof line <= sizeof heldLines)
    return;
  size_t at = 0;
  while (at < heldSize) {
    ssize_t done = write(traceFd, heldLines + at, heldSize - at);
    if (done <= 0 && errno != EINTR)
      break;
    at += done > 0 ? static_cast<size_t>(done) : 0;
  }
  heldSize = 0;
}
