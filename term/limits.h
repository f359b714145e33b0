// The node's limits on a call: how long the door goes without a key (the
// inactivity limit) and the time the BBS gave the call (the time limit).
// Both are counted on the console's clock (virtual in test mode) and hold
// over everything the door does: while it waits for a key, while an
// external command runs, and while the caller's line takes no output.
// This module only decides: when a warning is due, when the call ends and
// with which words. The console draws them: a warning on row 25 with a
// bell (term/notice.cpp), at the end a line of goodbye that stays a moment
// (term/gone.cpp);
// then the run takes the caller-gone path (the hangup handler records a
// game in progress, exit code 0).
#pragma once

#include <cstdint>
#include <string>

// Which limit ended the call, for the hangup handler and the log.
enum TLimitEnd { leNone, leInactivity, leTimeLimit };

// Minutes without a key before the call ends; 0: no limit. A warning
// comes a minute before.
void SetInactivityLimit(int32_t minutes);
// The call ends seconds from now; 0 or less: no time limit. Warnings at 5
// minutes and at 1 minute left.
void SetCallTimeLeft(int32_t seconds);
// The two above once the console has started (term/console.cpp starts it
// first, so the minute is the one its settings give).
void SetIdleMinutes(int32_t minutes);
void SetCallSeconds(int32_t seconds);
// Seconds left in the call, -1 when it has no time limit.
int32_t CallSecondsLeft();
// The length of the limits' minute in milliseconds (60000), shorter for
// tests (BRENNICK_MINUTE_MS); every limit, warning and time left scales
// with it. Set before the limits are.
void SetLimitMinuteMs(uint64_t ms);
TLimitEnd LimitEnded();
// The call's end is decided but not yet carried out.
bool LimitEndDue();
// The words of the end: for the caller's screen, and for the log.
std::string LimitEndNotice();
std::string LimitEndLogText();

// For the key wait (term/keyboard.cpp). LimitWait is called before each wait
// for input with the wait it would make (-1: for ever): it gives the wait
// cut to the next thing the limits must do, and in warning the text of a
// warning due now (empty: none); LimitEnded says when the call is over.
// LimitKeyCame is called as a key is taken: the inactivity count starts
// again.
int LimitWait(int wait, std::string& warning);
void LimitKeyCame();
// While the door does something else than wait for a key (an external
// command runs): the time limit holds, and the inactivity count runs as
// in a wait for a key. True when a limit has ended the call.
bool LimitRunsOut();
// The caller's line has taken no byte for blockedMs: a line that takes
// none for the inactivity time is a caller gone, and the time limit holds.
// True when the door should give up the write.
bool LimitGivesUpWrite(uint64_t blockedMs);
// How long the line of goodbye stays on the screen before the call ends.
inline constexpr uint64_t kNoticeHoldMs = 2000;
// How long a write of the last notice may stand blocked before the door
// gives up on it.
inline constexpr uint64_t kNoticeWriteMs = 2000;

// No limits (the console's reset, and the test mode).
void ResetLimits();
