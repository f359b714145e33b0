// Console layer: start-up and the settings from the environment, pauses,
// external commands, the caller leaving, the end of the run and the
// run-time error report. The parts it stands on are listed in
// term/console_internal.h.
#include "term/console.h"

#include "base/fatal.h"
#include "base/log.h"
#include "term/console_internal.h"
#include "term/limits.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

TConsoleLayer Layer = {&TtyBackend, false, true, false, false, 100, false, {}};

static bool Suspended = false;
// When the pauses asked for so far end: short pauses are owed, and slept
// once they add up to a tick.
static uint64_t PauseDue = 0;

// Caller gone.
static void (*HangupHandler)() = nullptr;
static bool HandlerCalled = false;
static bool InHandler = false;

// ---- Start -------------------------------------------------------------------

static bool EnvNumber(const char* name, long& value)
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

static void ReportRunError(const std::string& kind, const std::string& text, uintptr_t where);

// The layers below report run-time errors and flush before waits through
// the console once it runs.
void InstallHooks()
{
  SetRunErrorHandler(ReportRunError);
  SetBeforeWaitHandler(FlushConsole);
}

void SetPausePercent(long percent)
{
  Layer.PausePercent = percent < 0 ? 0 : percent > 100 ? 100 : static_cast<int>(percent);
}

void InitConsole()
{
  if (Layer.Started)
    return;
  Layer.Started = true;
  InstallHooks();
  long percent;
  if (EnvNumber("BRENNICK_PAUSE_PERCENT", percent))
    SetPausePercent(percent);
  long minute;
  if (EnvNumber("BRENNICK_MINUTE_MS", minute) && minute >= 100 && minute <= 60000)
    SetLimitMinuteMs(static_cast<uint64_t>(minute));
  const char* charset = getenv("BRENNICK_CHARSET");
  if (charset && (strcasecmp(charset, "utf8") == 0 || strcasecmp(charset, "utf-8") == 0))
    Layer.Utf8 = true;
  StartTty();
}

void EnsureStarted()
{
  if (!Layer.Started)
    InitConsole();
}

void DoneConsole()
{
  if (Layer.Started)
    Layer.Backend->Done();
}

void ResetConsole(const TConsoleBackend* backend)
{
  Layer.Backend = backend;
  Layer.AnsiOut = true;
  Layer.Utf8 = false;
  Layer.CrLf = false;
  Layer.PausePercent = 100;
  Layer.Gone = false;
  Layer.Stats = TConsoleStats{};
  ResetScreen();
  ResetEncoder();
  ResetKeys();
  HangupHandler = nullptr;
  HandlerCalled = false;
  InHandler = false;
  SignalGone = 0;
  PauseDue = 0;
  ResetLimits();
  ResetNotices();
}

// ---- Caller gone -----------------------------------------------------------

// The log's line for a caller who left without a limit ending the call.
static std::string HangupText()
{
  switch (SignalGone) {
    case 0: return "hangup: the line closed";
    case SIGHUP: return "hangup: SIGHUP";
    case SIGTERM: return "hangup: SIGTERM";
    case SIGINT: return "hangup: SIGINT";
    case SIGQUIT: return "hangup: SIGQUIT";
  }
  return "hangup: signal " + std::to_string(SignalGone);
}

void TakeGonePath(const char* why)
{
  Layer.Gone = true;
  FlushOut();  // with the caller gone, drops what was collected
  if (!HandlerCalled) {
    HandlerCalled = true;
    LogEvent(why ? std::string(why) : LimitEnded() != leNone ? LimitEndLogText() : HangupText());
    if (HangupHandler) {
      InHandler = true;
      HangupHandler();
      InHandler = false;
    }
  }
  ConsoleQuit(0);
}

void CheckGone()
{
  if (SignalGone)
    Layer.Gone = true;
  if (InHandler)
    return;
  // A limit that ran out while a command ran or the line took no output
  // ends the call at the first console call after.
  if (LimitEndDue())
    EndCallAtLimit();
  if (Layer.Gone)
    TakeGonePath();
}

bool InHangupHandler()
{
  return InHandler;
}

void SetHangupHandler(void (*handler)())
{
  HangupHandler = handler;
}

bool CallerGone()
{
  return Layer.Gone || SignalGone;
}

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
  uint64_t deadline = std::max(PauseDue, now) + scaled;
  PauseDue = deadline;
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

void FlushConsole()
{
  EnsureStarted();
  CheckGone();
  FlushOut();
  CheckGone();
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
  return std::max(PauseDue, Layer.Backend->Now());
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

// ---- Leaving ---------------------------------------------------------------

void ConsoleQuit(int code)
{
  DoneConsole();
  Layer.Backend->Exit(code);
  abort();  // no backend's Exit returns
}

// The run-time error report through the layer: colours reset and the
// lines on a fresh line, so they are readable whatever the program had
// drawn. They go out before the terminal is put back: its output
// processing would turn each CR LF into CR CR LF.
static void ReportRunError(const std::string& kind, const std::string& text, uintptr_t where)
{
  EnsureStarted();
  std::string lineEnd = Layer.AnsiOut ? "\r\n" : "\n";
  std::string message;
  if (Layer.AnsiOut) {
    message = "\x1b[0m";
    if (Model.CurX != Model.WinLeft)
      message += lineEnd;
  } else if (PlainLineOpen()) {
    message = lineEnd;
  }
  message += RunErrorLocation(where) + lineEnd;
  message += RunErrorText(kind, text) + lineEnd;
  FlushOut();
  Layer.Backend->Write(message);
  TextWrittenPast();
  Layer.Backend->Release();
  Layer.Backend->Exit(217);
}
