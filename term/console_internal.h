// What the parts of the console layer share. Each part owns the state it
// defines; the others read it through here and change it through the
// owner's routines, except the few flags Layer holds for all of them.
//
//   screen.cpp   the program's picture (ScreenCopy, cursor, window) and the
//                parser that applies WriteText to it
//   encoder.cpp  the terminal's known picture and the bytes that make it
//                show ScreenCopy: moves, colours, erases, resends
//   keys.cpp     the key decoder, KeyWaiting, GetKey, ReadKey
//   tty.cpp      the real terminal: raw mode, signals, the descriptors
//   memterm.cpp  the memory terminal and virtual clock of the test mode
//   console.cpp  start-up, pauses, the caller leaving, the error report
//   notice.cpp   the limits' warning on row 25 and their line of goodbye
//
// A key: backend read -> KeysArrived -> DecodeKeys -> GetKey. A cell:
// WriteText -> the parser -> Model -> SendChanges -> FlushOut -> backend.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "term/console.h"

// ---- The backend: where the bytes go and come from, and the clock --------

struct TConsoleBackend {
  // Sends all of data, or as much as goes before the caller is gone.
  void (*Write)(const std::string& data);
  // Waits up to ms (-1: for ever) for input or a hangup, and hands what
  // came to the keys (KeysArrived, KeysEnded).
  void (*WaitInput)(int ms);
  // Milliseconds on a clock that never goes back.
  uint64_t (*Now)();
  // Waits up to ms; a hangup ends it early.
  void (*Sleep)(int ms);
  // Gives the terminal back as it was found, and takes it again.
  void (*Release)();
  void (*Take)();
  // Ends the console's work on the terminal (DoneConsole).
  void (*Done)();
  // Ends the run with code; never returns.
  void (*Exit)(int code);
  // Sees the text the program hands to WriteText, when set.
  void (*Handed)(const std::string& text);
  // The caller is on a line that is no terminal (UseRemoteLine): keys are
  // taken as they come and the screen is measured.
  void (*UseLine)();
  // The caller's line is the socket fd, when it is one: true then.
  bool (*UseSocket)(int fd);
};

extern const TConsoleBackend TtyBackend;     // tty.cpp
extern const TConsoleBackend MemoryBackend;  // memterm.cpp

// ---- console.cpp: the layer's modes and the caller leaving ---------------

struct TConsoleLayer {
  const TConsoleBackend* Backend;
  bool Started;
  bool AnsiOut;  // a terminal: moves and colours go out; else a plain stream
  bool Utf8;     // CP437 goes out, and keys come in, as UTF-8
  // No terminal driver between the door and the caller (pipes or a
  // socket): the door makes every LF a CR LF itself.
  bool CrLf;
  int PausePercent;
  // The caller has gone: nothing more is drawn. Set by whichever part
  // sees it (end of input, a failed write, a hangup).
  bool Gone;
  // Counted where each thing happens.
  TConsoleStats Stats;
};
extern TConsoleLayer Layer;

void EnsureStarted();
void InstallHooks();
// Runs the caller-gone path when the caller has gone, except inside the
// hangup handler, which is let finish its work.
void CheckGone();
// why goes to the log; without it the line says the caller hung up.
[[noreturn]] void TakeGonePath(const char* why = nullptr);
bool InHangupHandler();
// One line to BRENNICK_TRACE at every wait; a held one goes with the next.
void TraceWait(const char* kind, int ms, bool held = false);
void SetPausePercent(long percent);
// Every part back to its state at start, on backend (the test mode).
void ResetConsole(const TConsoleBackend* backend);

// ---- screen.cpp: the program's picture -----------------------------------

// 0-based screen cells; the public routines speak 1-based, window-relative.
struct TScreenModel {
  int Cols, Rows;
  std::vector<uint8_t> Char, Attr;  // ScreenCopy
  int CurX, CurY;
  int WinLeft, WinTop, WinRight, WinBottom;
  // Set for each row whose cells changed since the encoder last looked at
  // it; the encoder clears it.
  std::vector<uint8_t> RowChanged;
};
extern TScreenModel Model;

void SizeScreen(int cols, int rows);
void ResetScreen();
// The cursor where the terminal reported it, at start.
void PlaceCursor(int x, int y);
inline bool WholeScreenWindow()
{
  return Model.WinLeft == 0 && Model.WinTop == 0 && Model.WinRight == Model.Cols - 1 &&
         Model.WinBottom == Model.Rows - 1;
}

// The numbers of a control sequence's parameters: an empty one is 0. The
// parser and the key decoder read them alike.
inline std::vector<int> CsiParams(std::string_view text)
{
  std::vector<int> params;
  int n = 0;
  bool any = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (n < 10000)
        n = n * 10 + (c - '0');
      any = true;
    } else if (c == ';') {
      params.push_back(any ? n : 0);
      n = 0;
      any = false;
    }
  }
  params.push_back(any ? n : 0);
  return params;
}

// ---- encoder.cpp: the terminal's picture and the bytes for it --------------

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

// ---- keys.cpp: keys arriving ------------------------------------------------

void KeysArrived(const char* bytes, size_t n);
void KeysEnded();
bool InputHasEnded();
// Decodes what has arrived; quietMs since the last byte.
void DecodeArrived(bool ended, uint64_t quietMs);
bool CursorReported(int& row, int& col);
void ResetKeys();

// ---- notice.cpp: the limits' notices -----------------------------------------

void ShowLimitWarning(const std::string& text);
void PutLimitRowBack();
// Ends the call at the limit that ran out: its line of goodbye, unless the
// line takes no output, held kNoticeHoldMs, then the caller-gone path.
[[noreturn]] void EndCallAtLimit();
void ResetNotices();

// ---- tty.cpp: the real terminal ----------------------------------------------

// The signal that ended the call (SIGHUP, SIGTERM, SIGINT, SIGQUIT), 0 for none.
extern volatile sig_atomic_t SignalGone;
// Kind, size, signals, raw mode and the cursor query, at start.
void StartTty();
