// Console layer: the caller's terminal on standard input and output.
//
// The program writes text through WriteText; the layer reads the controls
// and escape sequences in it, keeps its own picture of the screen
// (cursor, TextAttribute, ScreenCopy) and sends the terminal only what it
// needs to show the same picture. Output is collected and flushed before
// every wait (a key read, an external command, a Pause of more than 0 ms)
// and at exit. The parts that do it are listed in term/console_internal.h.
#pragma once

#include <cstdint>
#include <string>

#include "base/cp437.h"
#include "term/colour.h"

// Extended-key scan codes, delivered by GetKey after a 0.
enum {
  kKeyHome = 71,
  kKeyUp = 72,
  kKeyPageUp = 73,
  kKeyLeft = 75,
  kKeyRight = 77,
  kKeyEnd = 79,
  kKeyDown = 80,
  kKeyPageDown = 81,
};

// Plain key codes the program relies on.
enum {
  kKeyBackspace = 8,
  kKeyEnter = 13,
  kKeyCtrlY = 25,
  kKeyEscape = 27,
  kKeySpace = 32,
};

// Start-up: raw mode when stdout is a terminal, size, cursor query,
// signal handlers, environment settings (BRENNICK_PAUSE_PERCENT,
// BRENNICK_CHARSET, BRENNICK_MINUTE_MS). Safe to call once.
void InitConsole();
// Flushes and puts the terminal back as it was. Also run at exit.
void DoneConsole();

// Text output with the controls \r \n \b and the sequences \e[nA \e[nB
// \e[nC \e[nD \e[y;xH \e[2J \e[K \e[...m applied to the layer's state;
// any other sequence is passed through in its place.
void WriteText(const std::string& text);
void WriteChar(char ch);
// A colour sequence whose effect the writer knows: handed on like the text
// of WriteText, and TextAttribute set to attr, the sequence's reading by
// ApplySgrParameter, without parsing it back.
void WriteColour(const char* sequence, uint8_t attr);

// 1-based, relative to the window; ignored past the right or bottom edge;
// 0 keeps the current column or row.
void MoveCursor(int x, int y);
int CursorColumn();
int CursorRow();
void ClearScreen();
void SetWindow(int x1, int y1, int x2, int y2);
int WindowLeft();
int WindowTop();
int WindowRight();
int WindowBottom();
int ScreenWidth();
int ScreenHeight();

// ScreenCopy: the character (CP437) and attribute of a cell, 1-based
// screen coordinates; a cell outside the screen reads as blank on 7.
uint8_t ScreenCopyChar(int x, int y);
uint8_t ScreenCopyAttr(int x, int y);

bool KeyWaiting();
// Waits for one key; an extended key gives 0, then its scan code.
int GetKey();
// One whole key: GetKey's 0 and the scan code after it read together. The
// result is the scan code with extended set, or the plain key's byte.
int ReadKey(bool& extended);
// Drops the keys typed and not yet read: they were typed at a screen that
// has gone by, and must not act on the one now shown.
void DropWaitingKeys();
// Sleeps ms milliseconds, scaled by BRENNICK_PAUSE_PERCENT. A pause scaled
// to 0 is no wait and sends nothing.
void Pause(int ms);
// Sends everything collected so far. Waits call it themselves.
void FlushConsole();

// Caller gone: end of input, a read or write error on the terminal,
// SIGHUP, SIGTERM, SIGINT or SIGQUIT, or a limit of term/limits.h. The layer then calls the hangup handler once (the
// game records a game in progress there), draws nothing more, and ends
// the program with exit code 0.
void SetHangupHandler(void (*handler)());
bool CallerGone();
// CallerGone, after a look at the input that does not wait (keys read are
// kept for GetKey): on pipes or a socket the end of input is the hangup,
// and nothing else reads the input while an external command runs. True
// also when the input has ended with keys still to read.
bool CallerLeftLine();
// CallerLeftLine, or a limit of the call has run out while the door did
// something else than wait for a key (an external command ran): the call
// then ends, with the limit's notice, at the next console call.
bool CallEnding();
// SIGHUP, SIGTERM, SIGINT and SIGQUIT counted as the caller gone from here
// on, before the console starts: main's first call, so a signal that comes
// while the drop file or the settings are read ends the run at the next
// console call.
void CatchHangupSignals();

// Ends the program through the layer: flush, restore the terminal, exit.
// In test mode it throws TConsoleQuit instead so a test can see the code.
[[noreturn]] void ConsoleQuit(int code);

// The run-time error report (RunError, in base/fatal.h) goes through the
// layer once it has started: the terminal is put back first, then the
// report's two lines, then exit code 217.

// Around an external command: flush, give the terminal back, and take it
// again afterwards.
void SuspendConsole();
void ResumeConsole();

// The drop file names a remote caller. When standard output is no
// terminal (a BBS that runs its doors on pipes or a socket), moves and
// colours go out all the same, every line end as CR LF, keys are read as
// they come, and the screen's size is asked of the caller's terminal. Call
// it before anything is drawn: the screen starts blank.
void UseRemoteLine();
// The drop file names the caller's socket (a telnet line): when fd is an
// open socket, keys are read from it and the screen written to it as a
// telnet peer (255 doubled, the caller's commands dropped, its end the
// hangup), and standard input and output are left alone; true then. Call
// UseRemoteLine after it. Anything else keeps the line as it is: false.
bool UseSocketLine(int fd);
// For a caller whose terminal takes no ANSI: text goes out as it stands
// (its line ends CR LF), then the caller has ms milliseconds of real time
// to press Y or N, which is echoed. True for Y; false for N or no answer.
// Nothing of the picture is sent meanwhile, and the terminal's picture
// counts as unknown afterwards.
bool AskPlainYesNo(const std::string& text, int ms);

// The terminal's character set: CP437 bytes as they are (the default), or
// each CP437 byte as its UTF-8 form (BRENNICK_CHARSET=utf8). ScreenCopy
// always holds CP437.
void SetUtf8Output(bool on);
bool Utf8Output();

// Counters for benchmarks and tests.
struct TConsoleStats {
  uint64_t BytesIn;     // bytes handed to WriteText/WriteChar
  uint64_t BytesOut;    // bytes sent to the terminal
  uint64_t WriteCalls;  // write(2) calls on the terminal
  uint64_t Waits;       // key reads, pauses not scaled to 0, external commands
};
TConsoleStats ConsoleStats();

// BRENNICK_SEED, when it holds a whole number from 0 to 4294967295, is the
// random seed in place of the clock.
bool SeedFromEnvironment(uint32_t& seed);

// ---- Test mode ------------------------------------------------------
// A memory terminal with a virtual clock: no file descriptors, no sleep.
// Like a real terminal at start, its contents count as unknown, so the
// first screen goes out in full. Pauses are not scaled by the environment.
// Keys are the raw bytes a terminal would send ("\x1b[A" for Up).
// When the scripted keys run out, the caller counts as gone.
struct TConsoleQuit {
  int Code;
};
void ConsoleTestBegin(int cols = 80, int rows = 25);
// Keys typed at once: they have all arrived before the program runs.
void ConsoleTestKeys(const std::string& bytes);
// Keys the caller types only when the program waits for a key and has
// read everything typed before, one call's bytes at each such wait; while
// any are still to come, a wait for less than for ever passes its time on
// the virtual clock.
void ConsoleTestKeysLater(const std::string& bytes);
// Everything sent to the terminal since ConsoleTestBegin (or the last take),
// together with what is collected for it and not yet flushed. A flush
// (FlushConsole, any wait) also brings the terminal's cursor to the
// program's; what has been taken counts as sent.
std::string ConsoleTestTakeOutput();
// Everything the program handed to WriteText/WriteChar since ConsoleTestBegin
// (or the last take): the literal stream, before the layer's economy.
std::string ConsoleTestTakeLiteral();
// The caller stays on the line: the input does not end with the script,
// waits for a key pass on the virtual clock, and keys come at the times
// ConsoleTestKeysAt gives (virtual ms since ConsoleTestBegin). A wait for
// ever with no keys to come is the caller leaving. Call it right after
// ConsoleTestBegin, before any keys.
void ConsoleTestStayOnLine();
void ConsoleTestKeysAt(uint64_t atMs, const std::string& bytes);
// Virtual milliseconds paused or waited since ConsoleTestBegin.
uint64_t ConsoleTestClock();
// When the pauses asked for so far end on that clock: pauses shorter than
// a tick are owed until they add up to one, so the clock lags this.
uint64_t ConsoleTestPausesEnd();
// The program works for ms milliseconds without a wait: the clock runs on.
void ConsoleTestClockRuns(int ms);
// ConsoleTestStayOnLine by another name: the line stays open, waits run
// their time out on the clock, and only a wait without end is the caller gone.
void ConsoleTestInputOpen();
// The caller hangs up (as SIGHUP would): the next console call takes the
// caller-gone path.
void ConsoleTestHangup();
// Output as to a file or pipe: no moves and no colours.
void ConsoleTestPlainOutput();
// Scales pauses as BRENNICK_PAUSE_PERCENT does (100 in test mode).
void ConsoleTestPausePercent(int percent);
void ConsoleTestEnd();
