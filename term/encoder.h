// The encoder: the terminal's known picture and the bytes that make it
// show ScreenCopy: moves, colours, erases, resends.
#pragma once

#include <cstdint>
#include <string>

// Output goes out at most once a tick; pauses shorter than one are slept
// a tick at a time (Pause).
inline constexpr uint64_t kTickMs = 20;

// Makes the terminal show ScreenCopy; collects the bytes.
void SendChanges();
// Sends what is collected, with the cursor brought to the program's.
void FlushOut();
// After text: flushes a long run, or output collected a tick ago or more.
void FlushIfDue();
// Before a pause of ms: flushes when the pause lasts a tick or more, or the
// last write was a tick ago or more.
void FlushForPause(uint64_t ms);
// Flushes when nothing has been sent yet.
void FlushFirstScreen();
// When output may next go out: a tick after the last write.
uint64_t NextOutputTick();
// Text sent as it stands, past the picture (the line ends made right).
void SendRaw(const std::string& text);
// A character was put at (x, y): a plain stream gets it at once.
void GlyphPut(int x, int y);
// The window scrolled up one row (the model already has).
void TermScrolled();
// A sequence the layer does not know goes out as it is, in its place.
void PassThrough(const std::string& seq);
void SendBell();
// Nothing about the terminal is assumed any more.
void ForgetTerminal();
// The terminal's cursor is known to stand at (x, y).
void TermCursorAt(int x, int y);
// The terminal's picture sized as the model's, every cell unknown.
void SizeTermPicture();
void ResetEncoder();
// At the end: changes sent, colour 7, a plain stream's line ended.
void FinishOutput();
// What is collected and not yet sent, taken as sent (the test mode).
std::string TakeCollected();
// A plain stream stands after text on its line.
bool PlainLineOpen();
// Text went out around the encoder: the colour it set is not known.
void TextWrittenPast();
