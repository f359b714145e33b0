// The memory terminal of the test mode: the scripted keys, the collected
// output and a virtual clock, behind the same calls as the real terminal.
// The script is the whole of the input: it has all arrived at once and
// nothing follows it, so when the keys run out the caller counts as gone
// (unless the test keeps the line open).
// A test cannot end the process: the end of the run is a TConsoleQuit.
#include "term/console_internal.h"

#include <algorithm>

static std::string TestOut;
static std::string TestLiteral;
static uint64_t TestClock = 0;

static void MemoryWrite(const std::string& data)
{
  TestOut += data;
  Layer.Stats.BytesOut += data.size();
  Layer.Stats.WriteCalls++;
}

// Called only on an open line (ConsoleTestInputOpen): nothing more comes,
// so a wait without end would never end.
static void MemoryWaitInput(int ms)
{
  if (ms < 0)
    KeysEnded();
  else
    TestClock += ms;
}

static uint64_t MemoryNow()
{
  return TestClock;
}

static void MemorySleep(int ms)
{
  TestClock += ms;
}

// There is no terminal to give back or take again.
static void MemoryNothing() {}

// The output is left as the program drew it: a test sees its last frame.
static void MemoryDone()
{
  FlushOut();
}

static void MemoryExit(int code)
{
  throw TConsoleQuit{code};
}

static void MemoryHanded(const std::string& text)
{
  TestLiteral += text;
}

const TConsoleBackend MemoryBackend = {
    MemoryWrite,   MemoryWaitInput, MemoryNow,  MemorySleep,  MemoryNothing,
    MemoryNothing, MemoryDone,      MemoryExit, MemoryHanded, MemoryNothing,
};

static void ResetMemory()
{
  TestOut.clear();
  TestLiteral.clear();
  TestClock = 0;
}

void ConsoleTestBegin(int cols, int rows)
{
  ResetConsole(&MemoryBackend);
  ResetMemory();
  Layer.Started = true;
  InstallHooks();
  SizeScreen(std::max(cols, 1), std::max(rows, 1));
  KeysEnded();
}

void ConsoleTestKeys(const std::string& bytes)
{
  KeysArrived(bytes.data(), bytes.size());
}

std::string ConsoleTestTakeOutput()
{
  std::string collected = TakeCollected();
  Layer.Stats.BytesOut += collected.size();
  std::string s = TestOut + collected;
  TestOut.clear();
  return s;
}

std::string ConsoleTestTakeLiteral()
{
  std::string s;
  s.swap(TestLiteral);
  return s;
}

uint64_t ConsoleTestClock()
{
  return TestClock;
}

void ConsoleTestClockRuns(int ms)
{
  TestClock += ms;
}

void ConsoleTestInputOpen()
{
  ResetKeys();
}

void ConsoleTestHangup()
{
  Layer.Gone = true;
}

void ConsoleTestPlainOutput()
{
  Layer.AnsiOut = false;
}

void ConsoleTestPausePercent(int percent)
{
  SetPausePercent(percent);
}

void ConsoleTestEnd()
{
  ResetConsole(&TtyBackend);
  ResetMemory();
  Layer.Started = false;
}
