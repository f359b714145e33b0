#include "term/limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/console.h"
#include "term/pipe.h"

namespace {

constexpr uint64_t kMinute = 60000;

int HangupCalls = 0;
TLimitEnd EndSeenByHandler = leNone;
void CountHangup()
{
  HangupCalls++;
  EndSeenByHandler = LimitEnded();
}

// A caller on the line; every test runs on the virtual clock.
class Limits : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ConsoleTestBegin();
    ConsoleTestStayOnLine();
    SetHangupHandler(CountHangup);
    HangupCalls = 0;
    EndSeenByHandler = leNone;
  }
  void TearDown() override { ConsoleTestEnd(); }

  // Reads keys until the run ends; the keys read and the exit code.
  std::vector<int> KeysUntilTheEnd(int* code = nullptr)
  {
    std::vector<int> keys;
    try {
      for (;;)
        keys.push_back(GetKey());
    } catch (const TConsoleQuit& quit) {
      if (code)
        *code = quit.Code;
    }
    return keys;
  }

  static std::string Row(int y)
  {
    std::string s;
    for (int x = 1; x <= 80; x++)
      s += static_cast<char>(ScreenCopyChar(x, y));
    return s;
  }

  static size_t Count(const std::string& text, const std::string& what)
  {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      n++;
    return n;
  }
};

}  // namespace

// The inactivity limit counts from the start of each wait for a key; a
// minute before its end the caller is warned with a bell; at the end the
// screen says goodbye, which stays kNoticeHoldMs, and the run takes the
// hangup path with exit code 0.
TEST_F(Limits, InactivityWarnsThenEnds)
{
  struct {
    int32_t Minutes;
    std::vector<uint64_t> KeysAt;
    uint64_t EndAt;
    size_t Warnings;
  } cases[] = {
      {5, {}, 5 * kMinute, 1},
      {5, {4 * kMinute - 1}, 9 * kMinute - 1, 1},          // a key before the warning
      {5, {4 * kMinute + 30000}, 9 * kMinute + 30000, 2},  // a key after it
      {5, {3 * kMinute, 7 * kMinute}, 12 * kMinute, 1},
      {1, {}, kMinute, 1},  // a limit of a minute warns at once
      {1, {30000}, 90000, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Minutes) + " min, keys " + std::to_string(c.KeysAt.size()) +
                 ", end " + std::to_string(c.EndAt));
    TearDown();
    SetUp();
    SetInactivityLimit(c.Minutes);
    for (uint64_t at : c.KeysAt)
      ConsoleTestKeysAt(at, "k");
    int code = -1;
    std::vector<int> keys = KeysUntilTheEnd(&code);
    EXPECT_EQ(keys.size(), c.KeysAt.size());
    EXPECT_EQ(code, 0);
    // The line of goodbye stays a moment before the run ends.
    EXPECT_EQ(ConsoleTestClock(), c.EndAt + kNoticeHoldMs);
    EXPECT_EQ(HangupCalls, 1);
    EXPECT_EQ(EndSeenByHandler, leInactivity);
    std::string out = ConsoleTestTakeOutput();
    EXPECT_EQ(Count(out, "Still there? Press a key"), c.Warnings) << out;
    EXPECT_EQ(Count(out, "\a"), c.Warnings);
    EXPECT_EQ(Row(1).substr(0, 34),
              "No key for " + std::to_string(c.Minutes) +
                  (c.Minutes == 1 ? " minute: goodbye!" : " minutes: goodbye!") +
                  (c.Minutes == 1 ? "     " : "    "));
  }
}

// Without limits a silent caller is waited for until the line goes.
TEST_F(Limits, NoLimitsNoEnd)
{
  SetInactivityLimit(0);
  SetCallTimeLeft(0);
  ConsoleTestKeysAt(3 * 60 * kMinute, "k");
  std::vector<int> keys = KeysUntilTheEnd();
  EXPECT_EQ(keys, std::vector<int>{'k'});
  EXPECT_EQ(ConsoleTestClock(), 3 * 60 * kMinute);
  EXPECT_EQ(LimitEnded(), leNone);
  EXPECT_EQ(EndSeenByHandler, leNone);
  EXPECT_EQ(CallSecondsLeft(), -1);
  EXPECT_EQ(ConsoleTestTakeOutput().find("\a"), std::string::npos);
}

// The call's time: warnings at 5 minutes and 1 minute left (at once, with
// what is left, when the call starts later than that), then the end. Keys
// keep the inactivity limit away.
TEST_F(Limits, TimeLimitWarnsAtFiveAndOneMinute)
{
  struct {
    int32_t Seconds;
    std::vector<const char*> Warnings;
  } cases[] = {
      {10 * 60, {"5 minutes left in this call.", "1 minute left in this call."}},
      {3 * 60, {"3 minutes left in this call.", "1 minute left in this call."}},
      {45, {"1 minute left in this call."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Seconds);
    TearDown();
    SetUp();
    SetInactivityLimit(5);
    SetCallTimeLeft(c.Seconds);
    EXPECT_EQ(CallSecondsLeft(), c.Seconds);
    for (uint64_t at = 2 * kMinute; at < 60 * kMinute; at += 2 * kMinute)
      ConsoleTestKeysAt(at, "k");
    int code = -1;
    KeysUntilTheEnd(&code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ConsoleTestClock(), static_cast<uint64_t>(c.Seconds) * 1000 + kNoticeHoldMs);
    EXPECT_EQ(EndSeenByHandler, leTimeLimit);
    EXPECT_EQ(CallSecondsLeft(), 0);
    std::string out = ConsoleTestTakeOutput();
    size_t at = 0;
    for (const char* warning : c.Warnings) {
      at = out.find(warning, at);
      EXPECT_NE(at, std::string::npos) << warning;
    }
    EXPECT_EQ(Count(out, " left in this call."), c.Warnings.size());
    EXPECT_EQ(Count(out, "Still there?"), 0u);
    EXPECT_EQ(Row(1).substr(0, 25), "Your time is up: goodbye!");
  }
}

// The time left counts down on the clock, pauses included.
TEST_F(Limits, SecondsLeftFollowTheClock)
{
  SetCallTimeLeft(600);
  Pause(1500);
  EXPECT_EQ(CallSecondsLeft(), 599);  // 598.5 s, rounded up
  Pause(500);
  EXPECT_EQ(CallSecondsLeft(), 598);
}

// The warning stands on row 25 over what was there, in columns 1 to 79;
// the key that comes puts the row back and is read as usual, and the
// cursor and the colour are as the program left them.
TEST_F(Limits, TheKeyPutsTheRowBack)
{
  SetInactivityLimit(5);
  WriteAt(1, 25, 0x1E, "Bottom line of the program");
  WriteAt(70, 25, 0x2A, "right edge");
  MoveCursor(10, 5);
  TextAttribute = 0x35;
  std::string before = Row(25);
  uint8_t beforeAttr = ScreenCopyAttr(1, 25);
  ConsoleTestKeysAt(4 * kMinute + 10, "x");
  ConsoleTestKeysAt(4 * kMinute + 20, "y");
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_EQ(Row(25), before);
  EXPECT_EQ(ScreenCopyAttr(1, 25), beforeAttr);
  EXPECT_EQ(ScreenCopyAttr(75, 25), 0x2A);
  EXPECT_EQ(CursorColumn(), 10);
  EXPECT_EQ(CursorRow(), 5);
  EXPECT_EQ(TextAttribute, 0x35);
  std::string out = ConsoleTestTakeOutput();
  EXPECT_NE(out.find("Still there? Press a key: the door ends in 1 minute without one."),
            std::string::npos)
      << out;
  EXPECT_EQ(GetKey(), 'y');
}

// The bottom-right cell is never written, so the warning does not scroll
// the screen; a pause of the program is no wait for a key, and keys typed
// in it are read after it.
TEST_F(Limits, TheWarningLeavesTheScreenInPlace)
{
  SetInactivityLimit(2);
  WriteAt(1, 1, 7, "top");
  ConsoleTestKeysAt(kMinute + 1, "x");
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_EQ(Row(1).substr(0, 3), "top");
  EXPECT_EQ(ScreenCopyChar(80, 25), ' ');
  // A pause of the program is no wait for a key: keys typed in it wait.
  ConsoleTestKeysAt(ConsoleTestClock() + 10, "z");
  Pause(5 * kMinute);
  EXPECT_EQ(GetKey(), 'z');
}

// While an external command runs the limits hold too: the watch hears of
// the end as soon as a limit runs out, and the first console call after
// the command shows the line of goodbye, which stays kNoticeHoldMs, and
// ends the run as at a key wait.
TEST_F(Limits, ACommandIsHeldToTheLimits)
{
  const struct {
    const char* Name;
    int32_t Inactivity, Seconds;
    uint64_t EndsAt;
    TLimitEnd End;
    const char* Notice;
  } cases[] = {
      {"time limit", 0, 60, 60000, leTimeLimit, "Your time is up: goodbye!"},
      {"inactivity", 1, 0, 60000, leInactivity, "No key for 1 minute: goodbye!"},
      {"time limit first", 5, 90, 90000, leTimeLimit, "Your time is up: goodbye!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    SetInactivityLimit(c.Inactivity);
    SetCallTimeLeft(c.Seconds);
    while (ConsoleTestClock() < c.EndsAt) {
      EXPECT_FALSE(CallEnding()) << ConsoleTestClock();
      ConsoleTestClockRuns(50);  // the command runs on
    }
    EXPECT_TRUE(CallEnding());
    EXPECT_EQ(LimitEnded(), c.End);
    EXPECT_EQ(HangupCalls, 0);  // nothing is drawn while the command ends
    int code = -1;
    try {
      WriteText("after the command");
    } catch (const TConsoleQuit& quit) {
      code = quit.Code;
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(HangupCalls, 1);
    EXPECT_EQ(EndSeenByHandler, c.End);
    EXPECT_EQ(ConsoleTestClock(), c.EndsAt + kNoticeHoldMs);
    EXPECT_EQ(Row(1).substr(0, std::string(c.Notice).size()), c.Notice);
  }
}

// A line that takes no output: the write gives up once no byte has gone
// for the inactivity time (or the call's time is up), with words of its
// own for the log, and the goodbye is not drawn for a line that takes none.
TEST_F(Limits, ALineThatTakesNoOutputIsACallerGone)
{
  SetInactivityLimit(1);
  EXPECT_FALSE(LimitGivesUpWrite(59999));
  EXPECT_TRUE(LimitGivesUpWrite(60000));
  EXPECT_EQ(LimitEnded(), leInactivity);
  EXPECT_EQ(LimitEndLogText(), "inactivity: the line took no output for 1 minute");
  // Once the call is ending, a blocked write of its last words gets a
  // moment, not a minute.
  EXPECT_FALSE(LimitGivesUpWrite(kNoticeWriteMs - 1));
  EXPECT_TRUE(LimitGivesUpWrite(kNoticeWriteMs));
  ConsoleTestTakeOutput();
  ConsoleTestHangup();  // the backend gave the write up
  EXPECT_THROW(FlushConsole(), TConsoleQuit);
  EXPECT_EQ(EndSeenByHandler, leInactivity);
  EXPECT_EQ(ConsoleTestTakeOutput().find("goodbye"), std::string::npos);

  TearDown();
  SetUp();
  SetCallTimeLeft(30);
  EXPECT_FALSE(LimitGivesUpWrite(10000));
  ConsoleTestClockRuns(30000);
  EXPECT_TRUE(LimitGivesUpWrite(10));
  EXPECT_EQ(LimitEnded(), leTimeLimit);

  // Without limits a blocked line is waited for.
  TearDown();
  SetUp();
  EXPECT_FALSE(LimitGivesUpWrite(3600000));
}

// The limits' minute can be shortened for tests: every limit, warning and
// time left scales with it, and the words still speak of minutes.
TEST_F(Limits, AShortMinuteScalesEverything)
{
  SetLimitMinuteMs(1000);
  SetInactivityLimit(2);
  SetCallTimeLeft(600);
  EXPECT_EQ(CallSecondsLeft(), 600);
  int code = -1;
  KeysUntilTheEnd(&code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ConsoleTestClock(), 2000 + kNoticeHoldMs);
  EXPECT_EQ(Row(1).substr(0, 31), "No key for 2 minutes: goodbye! ");
  EXPECT_EQ(CallSecondsLeft(), 600 - 2 * 60 - static_cast<int32_t>(kNoticeHoldMs) * 60 / 1000);
}
