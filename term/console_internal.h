// The console layer's shared state: where the bytes go (the backend), the
// layer's modes and counters, and the program's picture of the screen.
// Each part of the layer includes this and the headers of the parts below
// it, never one above; the line, from the bottom:
//
//   console_internal  this state
//   trace, keys, limits   the trace of waits, the key decoder, the limits
//   encoder           the terminal's known picture and the bytes for it
//   keyqueue          the keys as they arrive
//   screen            the parser that applies the program's text to the picture
//   notice            the limits' warning on row 25
//   gone              the caller leaving: hangups, a limit ending the call
//   tty               the real terminal (the backend on the descriptors)
//   start             start-up, the settings, the run-time error report
//   output, keyboard, memterm   the public text output, the key reads, the test mode
//   console           the face: pauses, commands, the caller's line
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

// ---- The layer's modes ------------------------------------------------------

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
  // When the pauses asked for so far end: short pauses are owed, and slept
  // once they add up to a tick.
  uint64_t PauseDue;
};
extern TConsoleLayer Layer;

// The signal that ended the call (SIGHUP, SIGTERM, SIGINT, SIGQUIT), 0 for
// none; set by the real terminal's handlers.
extern volatile sig_atomic_t SignalGone;

// An environment setting that holds a whole number.
bool EnvNumber(const char* name, long& value);

// ---- The program's picture ------------------------------------------------------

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
