/*
 * Defines the layer's shared state with its starting values and reads numeric settings; empty,
 * malformed or out-of-range text returns false and leaves value untouched.
 */
#include "term/console_internal.h"

#include <cerrno>
#include <cstdlib>

TConsoleLayer Layer = {&TtyBackend, false, true, false, false, 100, false, {}, 0};

volatile sig_atomic_t SignalGone = 0;

TScreenModel Model = {80, 25, {}, {}, 0, 0, 0, 0, 79, 24, {}};

bool EnvNumber(const char* name, long& value)
{
  const char* s = getenv(name);
  if (!s || !*s)
    return false;
  char* end = nullptr;
  errno = 0;
  long v = strtol(s, &end, 10);
  if (errno || *end)
    return false;
  value = v;
  return true;
}
