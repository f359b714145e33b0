// The inactivity and time limits of a call: the clock they count on is the
// backend's, so the test mode runs them on its virtual clock.
#include "term/limits.h"

#include <algorithm>
#include <string>

#include "base/strutil.h"
#include "term/console_internal.h"
#include "term/pipe.h"

enum : uint64_t { kMinuteMs = 60000 };
static const uint64_t kNoTime = UINT64_MAX;

static uint64_t IdleLimitMs = 0;       // 0: none
static uint64_t CallEndsAt = kNoTime;  // on the backend's clock
static TLimitEnd Ended = leNone;

// The wait for a key in progress: when it began, and the warnings given.
static bool Waiting = false;
static uint64_t WaitBegan = 0;
static bool IdleWarned = false;
// Time warnings given: 0 none, 1 the five-minute one, 2 the one-minute one.
static int TimeWarnings = 0;

// Row 25 as it stood under a warning, to be put back.
static bool RowSaved = false;
static int SavedRow = 0;
static std::string SavedChars, SavedAttrs;

static uint64_t Now()
{
  return Layer.Backend->Now();
}

void SetInactivityLimit(int32_t minutes)
{
  EnsureStarted();
  IdleLimitMs = minutes > 0 ? static_cast<uint64_t>(minutes) * kMinuteMs : 0;
}

void SetCallTimeLeft(int32_t seconds)
{
  EnsureStarted();
  CallEndsAt = seconds > 0 ? Now() + static_cast<uint64_t>(seconds) * 1000 : kNoTime;
  TimeWarnings = 0;
}

int32_t CallSecondsLeft()
{
  if (CallEndsAt == kNoTime)
    return -1;
  uint64_t now = Now();
  return now >= CallEndsAt ? 0 : static_cast<int32_t>((CallEndsAt - now + 999) / 1000);
}

TLimitEnd LimitEnded()
{
  return Ended;
}

void ResetLimits()
{
  IdleLimitMs = 0;
  CallEndsAt = kNoTime;
  Ended = leNone;
  Waiting = false;
  IdleWarned = false;
  TimeWarnings = 0;
  RowSaved = false;
}

// ---- Row 25 ----------------------------------------------------------------

// The warning row: row 25, or the last row of a shorter screen. Column 80
// is left alone: a glyph in the bottom-right cell would scroll the screen.
static int WarningRow()
{
  return std::min(25, ScreenHeight());
}

static int WarningWidth()
{
  return std::max(1, std::min(79, ScreenWidth() - 1));
}

// Draws over the row and leaves the cursor and the colour as they were.
template <typename Draw>
static void OverRow(Draw draw)
{
  int x = CursorColumn(), y = CursorRow();
  uint8_t attr = TextAttribute;
  draw();
  TextAttribute = attr;
  MoveCursor(x, y);
  FlushOut();
}

static void ShowWarning(const std::string& text)
{
  OverRow([&] {
    int row = WarningRow(), width = WarningWidth();
    if (!RowSaved) {
      RowSaved = true;
      SavedRow = row;
      SavedChars.clear();
      SavedAttrs.clear();
      for (int x = 1; x <= width; x++) {
        SavedChars += static_cast<char>(ScreenCopyChar(x, row));
        SavedAttrs += static_cast<char>(ScreenCopyAttr(x, row));
      }
    }
    WriteAt(1, static_cast<uint8_t>(row), 0x4F, FitText(" " + text, width, ' '));
    WriteChar('\a');
  });
}

static void PutRowBack()
{
  if (!RowSaved)
    return;
  RowSaved = false;
  OverRow([] {
    MoveCursor(1, SavedRow);
    for (size_t i = 0; i < SavedChars.size(); i++) {
      TextAttribute = static_cast<uint8_t>(SavedAttrs[i]);
      WriteChar(SavedChars[i]);
    }
  });
}

// ---- The wait --------------------------------------------------------------

static std::string MinutesText(uint64_t ms)
{
  int32_t minutes = static_cast<int32_t>((ms + kMinuteMs - 1) / kMinuteMs);
  return IntToText(minutes) + (minutes == 1 ? " minute" : " minutes");
}

[[noreturn]] static void EndCall(TLimitEnd why)
{
  Ended = why;
  RowSaved = false;
  TextAttribute = 7;
  ClearScreen();
  if (why == leInactivity)
    WriteText("No key for " + MinutesText(IdleLimitMs) + ": goodbye!\r\n");
  else
    WriteText("Your time is up: goodbye!\r\n");
  FlushOut();
  TakeGonePath(why == leInactivity ? ("inactivity: no key for " + MinutesText(IdleLimitMs)).c_str()
                                   : "time limit: the call's time is up");
}

int LimitWait(int wait)
{
  uint64_t now = Now();
  if (!Waiting) {
    Waiting = true;
    WaitBegan = now;
    IdleWarned = false;
  }
  uint64_t next = kNoTime;  // when the limits must look again
  if (CallEndsAt != kNoTime) {
    if (now >= CallEndsAt)
      EndCall(leTimeLimit);
    uint64_t left = CallEndsAt - now;
    int due = left <= kMinuteMs ? 2 : left <= 5 * kMinuteMs ? 1 : 0;
    if (due > TimeWarnings) {
      TimeWarnings = due;
      ShowWarning(MinutesText(left) + " left in this call.");
    }
    next = TimeWarnings == 0   ? CallEndsAt - 5 * kMinuteMs
           : TimeWarnings == 1 ? CallEndsAt - kMinuteMs
                               : CallEndsAt;
  }
  if (IdleLimitMs > 0) {
    uint64_t endsAt = WaitBegan + IdleLimitMs;
    if (now >= endsAt)
      EndCall(leInactivity);
    uint64_t warnAt = endsAt - std::min(IdleLimitMs, static_cast<uint64_t>(kMinuteMs));
    if (!IdleWarned && now >= warnAt) {
      IdleWarned = true;
      ShowWarning("Still there? Press a key: the door ends in " + MinutesText(endsAt - now) +
                  " without one.");
    }
    next = std::min(next, IdleWarned ? endsAt : warnAt);
  }
  if (next == kNoTime)
    return wait;
  uint64_t until = next > now ? next - now : 0;
  if (until > INT32_MAX)
    until = INT32_MAX;
  return wait < 0 ? static_cast<int>(until) : std::min(wait, static_cast<int>(until));
}

void LimitKeyCame()
{
  Waiting = false;
  PutRowBack();
}
