// The caller leaving: a hangup, the end of the line, or a limit that ends
// the call. The hangup handler runs once, nothing more is drawn, and the
// run ends (SetHangupHandler, CallerGone, DoneConsole and ConsoleQuit in
// term/console.h are this part's).
#pragma once

// Runs the caller-gone path when the caller has gone, or the call's end at
// a limit that has run out, except inside the hangup handler, which is let
// finish its work.
void CheckGone();
// why goes to the log; without it the line says the caller hung up.
[[noreturn]] void TakeGonePath(const char* why = nullptr);
bool InHangupHandler();
// Ends the call at the limit that ran out: its line of goodbye, unless the
// line takes no output, held kNoticeHoldMs, then the caller-gone path.
[[noreturn]] void EndCallAtLimit();
void ResetGone();
