// One program at a time under a pseudo-terminal, with libvterm as the
// caller's terminal: keys in, every byte out kept with the time it came,
// the screen read back, the end and the terminal's settings looked at.
// The pty starts with the settings a BBS leaves (cooked, echoing, with
// signals); the door must put them right itself, and back at its end.
//
//   ASSERT_TRUE(StartProgram(path, {"NOLOGO"}));
//   ASSERT_TRUE(WaitForText("Enter Name:", TimeoutMs(5000)));
//   ASSERT_TRUE(KeysWhenIdle("Bob\r"));
//   ...
//   ASSERT_TRUE(WaitForExit(TimeoutMs(5000)));
//   EXPECT_EQ(ExitCode(), 0);
//   EXPECT_TRUE(TerminalAsAtStart());
//
// Screen texts are CP437, 1-based columns and rows, as ScreenCopy holds
// them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/kit/line.h"
#include "tests/kit/screen.h"

// BRENNICK_EMULATOR of the environment (e.g. qemu-arm-static): the cross
// builds' tests run their programs through it.
std::string TestEmulator();
bool UnderEmulator();
// Timeouts stretch under an emulator.
int TimeoutMs(int nativeMs);

// How the program is connected: a pseudo-terminal, as most BBSes run a
// door, or none, as some do: standard input and output a pair of pipes,
// or both one end of a socket pair. Without a pty the terminal's settings
// cannot be read (TerminalRaw and TerminalAsAtStart are false). DoorSocket
// is a BBS that hands the caller's socket over as an inherited descriptor
// (SocketFd) and speaks telnet on it: standard input is /dev/null and
// standard output a pipe that should stay empty (StdoutBytes), and the
// terminal sees the output with its telnet commands taken out.
enum class TWire { Pty, Pipes, Socket, DoorSocket };

struct TPtyOptions {
  TWire Wire = TWire::Pty;
  TLine Line;  // keys sent whole, or byte by byte with gaps
  int Cols = 80;
  int Rows = 25;
  // false: the pty reports 0 x 0 (a raw TCP bridge); the terminal stays Cols x Rows.
  bool PtySize = true;
  bool Utf8 = true;               // BRENNICK_CHARSET=utf8; false: CP437 bytes, converted here
  bool AnswerCursorQuery = true;  // the terminal's answer to "\e[6n" goes back to the program
  int PausePercent = 0;           // BRENNICK_PAUSE_PERCENT
  std::vector<std::string> Env;   // further "NAME=value" entries
  std::string WorkDir;            // empty: this process's own
  std::string TerminalText;       // fed to the terminal before the program starts
  std::string Emulator = TestEmulator();  // empty: run the program itself
  bool Trace = false;  // the console layer's trace of waits (BRENNICK_TRACE) on a pipe
  // The runner holds the pty's program side open too, so that its settings
  // can be read after the end; a BBS does not (and under an emulator that
  // slows the start).
  bool HoldTerminal = true;
  // Pipes and DoorSocket: the output pipe's size (the socket's send
  // buffer) in bytes (0: the system's), so a test that stops reading
  // fills it soon.
  int OutPipeBytes = 0;
  int SocketFd = 5;  // DoorSocket: the door's descriptor of the caller's socket
};

// Output()[From..] arrived AtMs after the start.
struct TChunk {
  size_t From;
  double AtMs;
};

// Stops any program still running first.
bool StartProgram(const std::string& path, const std::vector<std::string>& args,
                  const TPtyOptions& options = {});

// Keys as a terminal sends them (over the line, when it is on: this
// returns once the last byte went); the program is no longer known to
// wait.
void SendKeys(const std::string& bytes);
// One read of whatever comes (output, errors, trace) within ms; true when
// output came.
bool ReadOutput(int ms);
// Reads the program's output into the terminal for ms milliseconds.
void PumpOutput(int ms);
// Reads until text (CP437) shows anywhere on the screen, or the time is up.
bool WaitForText(const std::string& text, int timeoutMs);
// Reads until the program waits for a key: nothing new for a while and its
// process asleep (with no pauses a key read is the only long sleep). False
// when it ended or the time (stretched under an emulator) ran out.
bool WaitIdle(int timeoutMs = 10000);
// Sends keys once the program waits for them.
bool KeysWhenIdle(const std::string& keys, int timeoutMs = 10000);

// The terminal's screen.
std::string ScreenRow(int y);
std::string ScreenText();  // every row, '\n' after each
uint8_t CellChar(int x, int y);
uint8_t CellAttr(int x, int y);
// The cell looks as one in attr would: a blank shows only its background.
bool CellLooks(int x, int y, uint8_t attr);
int CursorX();
int CursorY();
TScreen TerminalScreen();
// The screen as text for a failure message, in UTF-8.
std::string Shown();

// Every byte the program sent to the terminal, as it came, and to
// standard error.
const std::string& ProgramOutput();
const std::vector<TChunk>& OutputChunks();
const std::string& ProgramErrors();
// DoorSocket: what the program wrote to its standard output.
const std::string& StdoutBytes();
// Trace text read since the last take; TraceEnded once the pipe closed.
std::string TakeTrace();
bool TraceEnded();
// Milliseconds since the program was started.
double MsSinceStart();
int MsSince(std::chrono::steady_clock::time_point start);

int ProgramPid();
void SignalProgram(int sig);
// Closes the terminal, as a BBS does when the caller drops.
void Hangup();
// The caller's line is fd from here on (a connection the test accepted
// from a bridge the program started): keys go there, the screen comes
// from there, and the program's own wire is closed.
void TakeCallerLine(int fd);
// Waits for the program to end, reading its output meanwhile.
bool WaitForExit(int timeoutMs);
// Waits for the program to end without reading a byte of its output: a
// caller whose line takes nothing.
bool WaitForExitUnread(int timeoutMs);
bool ProgramRunning();
int ExitCode();    // -1 when it ended by a signal
int ExitSignal();  // 0 when it exited
// The pty's settings (with HoldTerminal): raw as the door sets them, or as
// they were at start.
bool TerminalRaw();
bool TerminalAsAtStart();
// Kills the program if it still runs and frees the terminal.
void StopProgram();
