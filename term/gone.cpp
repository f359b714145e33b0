// The caller leaving, and the end of the run through the layer.
#include "term/gone.h"

#include "base/log.h"
#include "term/console_internal.h"
#include "term/encoder.h"
#include "term/limits.h"
#include "term/notice.h"
#include "term/screen.h"

#include <cstdlib>

static void (*HangupHandler)() = nullptr;
static bool HandlerCalled = false;
static bool InHandler = false;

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

void EndCallAtLimit()
{
  LimitEndDue();  // carried out here, once
  ResetNotices();
  std::string why = LimitEndLogText();
  if (!Layer.Gone) {
    TextAttribute = 7;
    ClearWindow();
    HandText(LimitEndNotice() + "\r\n");
    FlushOut();
    // Long enough to be read before the BBS draws over it.
    uint64_t until = Layer.Backend->Now() + kNoticeHoldMs;
    while (!Layer.Gone && !SignalGone) {
      uint64_t now = Layer.Backend->Now();
      if (now >= until)
        break;
      Layer.Backend->Sleep(static_cast<int>(until - now));
    }
  }
  TakeGonePath(why.c_str());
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

void DoneConsole()
{
  if (Layer.Started)
    Layer.Backend->Done();
}

void ConsoleQuit(int code)
{
  DoneConsole();
  Layer.Backend->Exit(code);
  abort();  // no backend's Exit returns
}

void ResetGone()
{
  HangupHandler = nullptr;
  HandlerCalled = false;
  InHandler = false;
}
