// The node's limits on a call: how long the door waits for a key (the
// inactivity limit) and the time the BBS gave the call (the time limit).
// Both are counted on the console's clock (virtual in test mode) and act
// while the door waits for a key: the caller is warned on row 25 with a
// bell, and at the limit the screen gets a line of goodbye and the run
// takes the caller-gone path (the hangup handler records a game in
// progress, exit code 0).
#pragma once

#include <cstdint>

// Which limit ended the call, for the hangup handler and the log.
enum TLimitEnd { leNone, leInactivity, leTimeLimit };

// Minutes without a key before the call ends; 0: no limit. A warning
// comes a minute before.
void SetInactivityLimit(int32_t minutes);
// The call ends seconds from now; 0 or less: no time limit. Warnings at 5
// minutes and at 1 minute left.
void SetCallTimeLeft(int32_t seconds);
// Seconds left in the call, -1 when it has no time limit.
int32_t CallSecondsLeft();
TLimitEnd LimitEnded();

// For the key wait (term/keys.cpp). LimitWait is called before each wait
// for input with the wait it would make (-1: for ever): it shows a warning
// that is due, ends the call at a limit, and gives the wait cut to the
// next thing the limits must do. LimitKeyCame is called as a key is taken:
// the inactivity count starts again and a warning on row 25 goes away.
int LimitWait(int wait);
void LimitKeyCame();

// No limits, nothing shown (the console's reset, and the test mode).
void ResetLimits();
