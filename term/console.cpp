// Console layer: the face. Pauses, external commands, the caller's line and
// the plain question, the caller leaving the line, and the figures. The
// parts it stands on are listed in term/console_internal.h.
#include "term/console.h"

#include "term/console_internal.h"
#include "term/encoder.h"
#include "term/gone.h"
#include "term/keyqueue.h"
#include "term/limits.h"
#include "term/start.h"
#include "term/trace.h"

#include <algorithm>
#include <cstdlib>

static bool Suspended = false;

// ---- The caller leaving ---------------------------------------------------------

bool CallerLeftLine()
{
  EnsureStarted();
  if (!CallerGone() && !InputHasEnded())
    Layer.Backend->WaitInput(0);
  return CallerGone() || InputHasEnded();
}

bool CallEnding()
{
  return CallerLeftLine() || LimitRunsOut();
}

// ---- The limits, set once the console runs ----------------------------------------

void SetInactivityLimit(int32_t minutes)
{
  EnsureStarted();
  SetIdleMinutes(minutes);
}

void SetCallTimeLeft(int32_t seconds)
{
  EnsureStarted();
  SetCallSeconds(seconds);
}

// ---- Waits ---------------------------------------------------------------------

static void SleepUntil(uint64_t deadline)
{
  for (;;) {
    uint64_t now = Layer.Backend->Now();
    if (now >= deadline)
      break;
    Layer.Backend->Sleep(static_cast<int>(deadline - now));
    CheckGone();
  }
}

// A pause scaled to nothing is no wait: what was drawn before it waits for
// the next one, so only the last picture of a run of them goes out; but
// the first screen goes out at once, so the caller sees the door start.
// Pauses shorter than a tick (a picture paced a byte a millisecond) are
// added up and slept by the first of them that ends past the next tick of
// the output, to the end of them all: a wait a tick, not a wait a byte,
// and the picture takes as long as it did. The trace still marks every
// pause.
void Pause(int ms)
{
  EnsureStarted();
  CheckGone();
  if (ms <= 0 || Layer.Gone)
    return;
  uint64_t scaled = static_cast<uint64_t>(ms) * Layer.PausePercent / 100;
  if (scaled == 0) {
    uint64_t writes = Layer.Stats.WriteCalls;
    FlushFirstScreen();
    TraceWait("pause", ms, Layer.Stats.WriteCalls == writes);
    return;
  }
  uint64_t now = Layer.Backend->Now();
  uint64_t deadline = std::max(Layer.PauseDue, now) + scaled;
  Layer.PauseDue = deadline;
  bool shortPause = scaled < kTickMs;
  if (shortPause && deadline < NextOutputTick()) {
    TraceWait("pause", ms, true);  // owed: slept with the pause that reaches the tick
    return;
  }
  Layer.Stats.Waits++;
  if (!shortPause) {
    FlushForPause(deadline - now);
    TraceWait("pause", ms);
  }
  CheckGone();
  SleepUntil(deadline);
  if (shortPause) {
    // Asleep to the tick: what the pauses before it drew goes out now.
    FlushForPause(0);
    TraceWait("pause", ms);
  }
}

void SuspendConsole()
{
  EnsureStarted();
  CheckGone();
  Layer.Stats.Waits++;
  FlushOut();
  TraceWait("command", 0);
  CheckGone();
  Layer.Backend->Release();
  Suspended = true;
}

void ResumeConsole()
{
  EnsureStarted();
  if (Suspended) {
    Suspended = false;
    Layer.Backend->Take();
    // The command may have touched the terminal; assume nothing about it.
    ForgetTerminal();
  }
  CheckGone();
}

// ---- The caller's line ------------------------------------------------------------

void UseRemoteLine()
{
  EnsureStarted();
  CheckGone();
  if (Layer.AnsiOut)
    return;
  FlushOut();  // what went out plain so far stays as it was
  Layer.AnsiOut = true;
  Layer.CrLf = true;
  TextWrittenPast();
  ForgetTerminal();
  Layer.Backend->UseLine();
}

bool UseSocketLine(int fd)
{
  EnsureStarted();
  CheckGone();
  if (!Layer.Backend->UseSocket || !Layer.Backend->UseSocket(fd))
    return false;
  CheckGone();
  return true;
}

bool AskPlainYesNo(const std::string& text, int ms)
{
  EnsureStarted();
  CheckGone();
  // Nothing of the picture goes out meanwhile: while the question stands
  // the layer sends as to a plain stream, which has nothing collected.
  bool ansi = Layer.AnsiOut;
  Layer.AnsiOut = false;
  TextWrittenPast();
  SendRaw(text);
  Layer.Stats.Waits++;
  TraceWait("key", ms);
  uint64_t deadline = Layer.Backend->Now() + ms;
  int answer = 0;
  while (answer == 0) {
    while (answer == 0 && KeyWaiting()) {
      bool extended;
      int key = ReadKey(extended);
      if (extended)
        continue;  // an extended key is no answer
      if (key == 'y' || key == 'Y')
        answer = 'Y';
      else if (key == 'n' || key == 'N')
        answer = 'N';
    }
    if (answer)
      break;
    if (InputHasEnded())
      TakeGonePath();
    uint64_t now = Layer.Backend->Now();
    if (now >= deadline)
      break;
    Layer.Backend->Sleep(static_cast<int>(std::min<uint64_t>(deadline - now, 100)));
    CheckGone();
  }
  SendRaw(answer ? std::string(1, static_cast<char>(answer)) + "\r\n" : "\r\n");
  Layer.AnsiOut = ansi;
  TextWrittenPast();
  ForgetTerminal();
  return answer == 'Y';
}

// ---- Modes and figures -----------------------------------------------------------

uint64_t ConsoleTestPausesEnd()
{
  return std::max(Layer.PauseDue, Layer.Backend->Now());
}

void SetUtf8Output(bool on)
{
  EnsureStarted();
  // Keys are read in the same character set as the output is sent in.
  Layer.Utf8 = on;
}

bool Utf8Output()
{
  return Layer.Utf8;
}

TConsoleStats ConsoleStats()
{
  return Layer.Stats;
}

bool SeedFromEnvironment(uint32_t& seed)
{
  const char* s = getenv("BRENNICK_SEED");
  if (!s || !*s)
    return false;
  uint64_t v = 0;
  for (const char* p = s; *p; p++) {
    if (*p < '0' || *p > '9')
      return false;
    v = v * 10 + (*p - '0');
    if (v > UINT32_MAX)
      return false;
  }
  seed = static_cast<uint32_t>(v);
  return true;
}
