// Whole-program test harness: runs a program under a pseudo-terminal with
// libvterm as the terminal, feeds it keys and reads its screen.
//
// One program at a time per test process. Typical use:
//
//   ASSERT_TRUE(StartBrennick({"NOLOGO"}));
//   ASSERT_TRUE(WaitForText("Enter Name:", 5000));
//   SendKeys("Bob\r");
//   ASSERT_TRUE(WaitForExit(5000));
//   EXPECT_EQ(ExitCode(), 0);
//   EXPECT_TRUE(TerminalAsAtStart());
//   StopProgram();
//
// Screen texts are code page 437, as ScreenCopy holds them: the door's
// UTF-8 output (or its CP437 output, converted here) is read back through
// the console layer's own table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct THarnessOptions {
  int Cols = 80;
  int Rows = 25;
  bool Utf8 = true;               // BRENNICK_CHARSET=utf8; false: CP437 bytes, converted here
  bool AnswerCursorQuery = true;  // libvterm's answer to "\e[6n" goes back to the program
  int PausePercent = 0;           // BRENNICK_PAUSE_PERCENT
  std::vector<std::string> Env;   // further "NAME=value" entries
  std::string WorkDir;            // empty: the test's own
  std::string TerminalText;       // fed to the terminal before the program starts
};

// The programs under test: BRENNICK_BIN and BRENNICK_PROBE from the test's
// environment, run through BRENNICK_EMULATOR (e.g. qemu-arm-static) when set.
std::string BrennickPath();
std::string ProbePath();
// Timeouts stretch under an emulator.
int TimeoutMs(int nativeMs);

bool StartProgram(const std::string& path, const std::vector<std::string>& args,
                  const THarnessOptions& options = {});
bool StartBrennick(const std::vector<std::string>& args, const THarnessOptions& options = {});

void SendKeys(const std::string& bytes);
// Reads the program's output into the terminal for ms milliseconds.
void PumpOutput(int ms);
// Reads until text (CP437) shows anywhere on the screen, or the time is up.
bool WaitForText(const std::string& text, int timeoutMs);
// Reads until the program has sent nothing for quietMs, or timeoutMs passed.
void WaitForQuiet(int quietMs, int timeoutMs);

// The screen: 1-based columns and rows, CP437 characters, PC attributes
// (foreground 0-15 with bold as bright, background 0-7, blink bit 7).
std::string ScreenRow(int y);
std::string ScreenText();  // every row, '\n' after each
uint8_t CellChar(int x, int y);
uint8_t CellAttr(int x, int y);
int CursorX();
int CursorY();
// Every byte the program sent to the terminal, and to standard error.
const std::string& ProgramOutput();
const std::string& ProgramErrors();
// Milliseconds from the start to the first byte of output (-1: none yet).
int FirstOutputMs();

int ProgramPid();
void SignalProgram(int sig);
// Closes the terminal, as a BBS does when the caller drops.
void Hangup();
// Waits for the program to end, reading its output meanwhile.
bool WaitForExit(int timeoutMs);
bool ProgramRunning();
int ExitCode();    // -1 when it ended by a signal
int ExitSignal();  // 0 when it exited
// The pty's settings: raw as the door sets them, or as they were at start.
bool TerminalRaw();
bool TerminalAsAtStart();
// Kills the program if it still runs and frees the terminal.
void StopProgram();

// libvterm on its own, for tests that feed it output themselves.
void VtBegin(int cols, int rows);
void VtFeed(const std::string& bytes, bool cp437);
std::string VtTakeReplies();  // what the terminal answered
uint8_t VtCellChar(int x, int y);
uint8_t VtCellAttr(int x, int y);
int VtCursorX();
int VtCursorY();
void VtEnd();
