// The memory terminal of the test mode: the scripted keys, the collected
// output and a virtual clock, behind the same calls as the real terminal.
// The script is the whole of the input: the keys typed at once, then those
// typed at the program's later waits for a key; once nothing is left the
// input has ended, so when the keys run out the caller counts as gone.
// A caller who stays on the line instead sends keys at set times, and
// between them waits pass on the virtual clock.
// A test cannot end the process: the end of the run is a TConsoleQuit.
#include "term/console_internal.h"
#include "term/encoder.h"
#include "term/keyqueue.h"
#include "term/screen.h"
#include "term/start.h"

#include <algorithm>
#include <deque>
#include <map>

static std::string TestOut;
static std::deque<std::string> TestLaterKeys;
static std::string TestLiteral;
static uint64_t TestClock = 0;
static bool OnLine = false;
static std::multimap<uint64_t, std::string> KeysLater;  // by the time they arrive

// The keys whose time has come.
static void DeliverDue()
{
  while (!KeysLater.empty() && KeysLater.begin()->first <= TestClock) {
    const std::string& bytes = KeysLater.begin()->second;
    KeysArrived(bytes.data(), bytes.size());
    KeysLater.erase(KeysLater.begin());
  }
}

static void MemoryWrite(const std::string& data)
{
  TestOut += data;
  Layer.Stats.BytesOut += data.size();
  Layer.Stats.WriteCalls++;
}

// For a caller on the line the clock runs to the next keys or to the end
// of the wait, and a wait for ever with no keys to come is the caller
// leaving. Otherwise a wait for ever takes the next keys typed later.
static void MemoryWaitInput(int ms)
{
  if (!OnLine) {
    if (TestLaterKeys.empty()) {
      KeysEnded();
    } else if (ms < 0) {
      KeysArrived(TestLaterKeys.front().data(), TestLaterKeys.front().size());
      TestLaterKeys.pop_front();
    } else {
      TestClock += ms;
    }
    return;
  }
  uint64_t until = ms < 0 ? UINT64_MAX : TestClock + ms;
  if (!KeysLater.empty() && KeysLater.begin()->first <= until) {
    TestClock = std::max(TestClock, KeysLater.begin()->first);
    DeliverDue();
  } else if (ms < 0) {
    KeysEnded();
  } else {
    TestClock = until;
  }
}

static uint64_t MemoryNow()
{
  return TestClock;
}

static void MemorySleep(int ms)
{
  TestClock += ms;
  DeliverDue();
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
    MemoryWrite, MemoryWaitInput, MemoryNow,    MemorySleep,   MemoryNothing, MemoryNothing,
    MemoryDone,  MemoryExit,      MemoryHanded, MemoryNothing, nullptr,
};

static void ResetMemory()
{
  TestOut.clear();
  TestLiteral.clear();
  TestLaterKeys.clear();
  TestClock = 0;
  OnLine = false;
  KeysLater.clear();
}

void ConsoleTestBegin(int cols, int rows)
{
  ResetConsole(&MemoryBackend);
  ResetMemory();
  Layer.Started = true;
  InstallHooks();
  SizeScreen(std::max(cols, 1), std::max(rows, 1));
}

void ConsoleTestKeys(const std::string& bytes)
{
  KeysArrived(bytes.data(), bytes.size());
}

void ConsoleTestKeysLater(const std::string& bytes)
{
  TestLaterKeys.push_back(bytes);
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

void ConsoleTestStayOnLine()
{
  OnLine = true;
  ResetKeys();  // the input has not ended
}

void ConsoleTestInputOpen()
{
  ConsoleTestStayOnLine();
}

void ConsoleTestKeysAt(uint64_t atMs, const std::string& bytes)
{
  KeysLater.emplace(atMs, bytes);
  if (atMs <= TestClock)
    DeliverDue();
}

uint64_t ConsoleTestClock()
{
  return TestClock;
}

void ConsoleTestClockRuns(int ms)
{
  TestClock += ms;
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
