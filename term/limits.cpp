// The inactivity and time limits of a call: the clock they count on is the
// backend's, so the test mode runs them on its virtual clock.
#include "term/limits.h"

#include <algorithm>

#include "base/strutil.h"
#include "term/console_internal.h"

static const uint64_t kNoTime = UINT64_MAX;

static uint64_t MinuteMs = 60000;
static uint64_t IdleLimitMs = 0;       // 0: none
static uint64_t CallEndsAt = kNoTime;  // on the backend's clock
static TLimitEnd Ended = leNone;
// The line took no byte: the end is the line's, not a missed key's.
static bool EndedBlocked = false;
static bool EndCarriedOut = false;

// The wait for a key (or a command) in progress: when it began, and the
// warnings given.
static bool Waiting = false;
static uint64_t WaitBegan = 0;
static bool IdleWarned = false;
// Time warnings given: 0 none, 1 the five-minute one, 2 the one-minute one.
static int TimeWarnings = 0;

static uint64_t Now()
{
  return Layer.Backend->Now();
}

void SetLimitMinuteMs(uint64_t ms)
{
  MinuteMs = ms > 0 ? ms : 60000;
}

void SetIdleMinutes(int32_t minutes)
{
  IdleLimitMs = minutes > 0 ? static_cast<uint64_t>(minutes) * MinuteMs : 0;
}

void SetCallSeconds(int32_t seconds)
{
  CallEndsAt = seconds > 0 ? Now() + static_cast<uint64_t>(seconds) * MinuteMs / 60 : kNoTime;
  TimeWarnings = 0;
}

int32_t CallSecondsLeft()
{
  if (CallEndsAt == kNoTime)
    return -1;
  uint64_t now = Now();
  if (now >= CallEndsAt)
    return 0;
  uint64_t ms = (CallEndsAt - now) * 60000 / MinuteMs;  // in seconds of the clock
  return static_cast<int32_t>((ms + 999) / 1000);
}

TLimitEnd LimitEnded()
{
  return Ended;
}

void ResetLimits()
{
  MinuteMs = 60000;
  IdleLimitMs = 0;
  CallEndsAt = kNoTime;
  Ended = leNone;
  EndedBlocked = false;
  EndCarriedOut = false;
  Waiting = false;
  IdleWarned = false;
  TimeWarnings = 0;
}

// ---- The words -----------------------------------------------------------------

static std::string MinutesText(uint64_t ms)
{
  int32_t minutes = static_cast<int32_t>((ms + MinuteMs - 1) / MinuteMs);
  return IntToText(minutes) + (minutes == 1 ? " minute" : " minutes");
}

std::string LimitEndNotice()
{
  if (Ended == leInactivity)
    return "No key for " + MinutesText(IdleLimitMs) + ": goodbye!";
  return Ended == leTimeLimit ? "Your time is up: goodbye!" : "";
}

std::string LimitEndLogText()
{
  if (Ended == leInactivity)
    return EndedBlocked ? "inactivity: the line took no output for " + MinutesText(IdleLimitMs)
                        : "inactivity: no key for " + MinutesText(IdleLimitMs);
  return Ended == leTimeLimit ? "time limit: the call's time is up" : "";
}

bool LimitEndDue()
{
  if (Ended == leNone || EndCarriedOut)
    return false;
  EndCarriedOut = true;
  return true;
}

// ---- The checks ----------------------------------------------------------------

static void End(TLimitEnd why)
{
  if (Ended == leNone)
    Ended = why;
}

// Starts the count of a wait; ends the call at a limit that has run out.
static void CountFrom(uint64_t now)
{
  if (!Waiting) {
    Waiting = true;
    WaitBegan = now;
    IdleWarned = false;
  }
  if (CallEndsAt != kNoTime && now >= CallEndsAt)
    End(leTimeLimit);
  else if (IdleLimitMs > 0 && now >= WaitBegan + IdleLimitMs)
    End(leInactivity);
}

int LimitWait(int wait, std::string& warning)
{
  warning.clear();
  uint64_t now = Now();
  CountFrom(now);
  if (Ended != leNone)
    return 0;
  uint64_t next = kNoTime;  // when the limits must look again
  if (CallEndsAt != kNoTime) {
    uint64_t left = CallEndsAt - now;
    int due = left <= MinuteMs ? 2 : left <= 5 * MinuteMs ? 1 : 0;
    if (due > TimeWarnings) {
      TimeWarnings = due;
      warning = MinutesText(left) + " left in this call.";
    }
    next = TimeWarnings == 0   ? CallEndsAt - 5 * MinuteMs
           : TimeWarnings == 1 ? CallEndsAt - MinuteMs
                               : CallEndsAt;
  }
  if (IdleLimitMs > 0) {
    uint64_t endsAt = WaitBegan + IdleLimitMs;
    uint64_t warnAt = endsAt - std::min(IdleLimitMs, MinuteMs);
    if (!IdleWarned && now >= warnAt) {
      IdleWarned = true;
      warning = "Still there? Press a key: the door ends in " + MinutesText(endsAt - now) +
                " without one.";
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
}

bool LimitRunsOut()
{
  CountFrom(Now());
  return Ended != leNone;
}

bool LimitGivesUpWrite(uint64_t blockedMs)
{
  // The last notice gets a moment of its own, whatever the limits.
  if (Ended != leNone)
    return blockedMs >= kNoticeWriteMs;
  if (CallEndsAt != kNoTime && Now() >= CallEndsAt) {
    End(leTimeLimit);
    return true;
  }
  if (IdleLimitMs > 0 && blockedMs >= IdleLimitMs) {
    End(leInactivity);
    EndedBlocked = true;
    return true;
  }
  return false;
}
