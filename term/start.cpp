// Start-up of the console layer and the settings from the environment, the
// flush the layers below ask for, every part back to its start, and the
// run-time error report.
#include "term/start.h"

#include "base/fatal.h"
#include "term/console_internal.h"
#include "term/encoder.h"
#include "term/gone.h"
#include "term/keyqueue.h"
#include "term/limits.h"
#include "term/notice.h"
#include "term/screen.h"
#include "term/tty.h"

#include <strings.h>

#include <cstdlib>

static void ReportRunError(const std::string& kind, const std::string& text, uintptr_t where);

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

void FlushConsole()
{
  EnsureStarted();
  CheckGone();
  FlushOut();
  CheckGone();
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
  Layer.PauseDue = 0;
  ResetScreen();
  ResetEncoder();
  ResetKeys();
  ResetGone();
  SignalGone = 0;
  ResetLimits();
  ResetNotices();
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
