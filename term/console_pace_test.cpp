// The console layer's pace and line, on the memory terminal: output paced
// at the screen's rate, the frame of a key at a zero pause, a remote caller
// on a line that is no terminal, the plain question for an ASCII caller.
#include "term/console.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ConsolePace : public ::testing::Test {
 protected:
  void SetUp() override { ConsoleTestBegin(); }
  void TearDown() override { ConsoleTestEnd(); }
};

// The text of the output with its escape sequences and line controls
// taken out.
std::string TextOf(const std::string& out)
{
  std::string text;
  for (size_t i = 0; i < out.size(); i++) {
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      i += 2;
      while (i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7E))
        i++;
    } else if (out[i] != '\r' && out[i] != '\n') {
      text += out[i];
    }
  }
  return text;
}

// Every line feed comes after a carriage return.
bool LineEndsAreCrLf(const std::string& out)
{
  for (size_t i = 0; i < out.size(); i++)
    if (out[i] == '\n' && (i == 0 || out[i - 1] != '\r'))
      return false;
  return true;
}

int HangupCalls = 0;
void CountHangup()
{
  HangupCalls++;
}

}  // namespace

// ---- The pace ---------------------------------------------------------------

// A picture paced a byte a millisecond (or a column every 10 ms, as the
// banner wipes) goes out a write a tick: never two writes within a tick,
// yet all the way through, in order and whole, and its pauses are slept a
// tick at a time.
TEST_F(ConsolePace, APacedPictureGoesOutOnceATick)
{
  for (int ms : {1, 7, 10}) {
    SCOPED_TRACE(ms);
    ConsoleTestBegin();
    FlushConsole();
    std::string text;
    uint64_t writes = ConsoleStats().WriteCalls;
    uint64_t lastWriteAt = 0;
    for (int i = 0; i < 1000 / ms; i++) {
      char ch = static_cast<char>('A' + i % 26);
      text += ch;
      WriteChar(ch);
      Pause(ms);
      if (ConsoleStats().WriteCalls != writes) {
        EXPECT_EQ(ConsoleStats().WriteCalls, writes + 1);
        EXPECT_GE(ConsoleTestClock() - lastWriteAt, 20u) << i;
        writes = ConsoleStats().WriteCalls;
        lastWriteAt = ConsoleTestClock();
      }
    }
    // What the pauses after the last tick owe, less than a tick, is not
    // slept: nothing would show the difference.
    uint64_t clock = ConsoleTestClock();
    EXPECT_GE(clock, 1000u - ms - 20u);
    EXPECT_LE(clock, 1000u);
    // The picture sleeps to each tick: a few waits a write, not one a byte.
    EXPECT_LE(ConsoleStats().Waits, 3 * ConsoleStats().WriteCalls);
    EXPECT_LE(ConsoleStats().WriteCalls, clock / 20 + 1);
    EXPECT_GE(ConsoleStats().WriteCalls, clock / 30);
    FlushConsole();
    EXPECT_EQ(TextOf(ConsoleTestTakeOutput()), text);
  }
}

// Pauses a tick long or longer send what came before each of them.
TEST_F(ConsolePace, APauseOfATickShowsWhatCameBefore)
{
  for (int ms : {20, 100, 1000}) {
    ConsoleTestBegin();
    for (int i = 0; i < 5; i++) {
      WriteChar('x');
      Pause(ms);
    }
    EXPECT_EQ(ConsoleStats().WriteCalls, 5u) << ms;
    EXPECT_EQ(ConsoleStats().Waits, 5u) << ms;
  }
}

// At a zero pause a key's frame carries only its final picture: the
// pictures and pauses on the way cost nothing, and the bytes are those of
// the final picture drawn alone.
TEST_F(ConsolePace, AtAZeroPauseAFrameCarriesOnlyItsFinalPicture)
{
  auto drawScreen = [](char ch, uint8_t attr) {
    TextAttribute = attr;
    for (int y = 1; y <= 24; y++) {
      MoveCursor(1, y);
      WriteText(std::string(80, ch));
    }
  };
  ConsoleTestKeysLater("x");
  ConsoleTestKeysLater("x");
  ConsoleTestPausePercent(0);
  ClearScreen();
  WriteText("menu");
  EXPECT_EQ(GetKey(), 'x');
  ConsoleTestTakeOutput();
  TConsoleStats before = ConsoleStats();
  drawScreen('A', 0x1E);
  Pause(1000);
  drawScreen('B', 0x2F);
  Pause(2200);
  drawScreen('C', 0x4A);
  Pause(10);
  EXPECT_EQ(ConsoleStats().WriteCalls, before.WriteCalls);
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(ConsoleStats().WriteCalls, before.WriteCalls) << "KeyWaiting sends nothing";
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_EQ(ConsoleStats().WriteCalls, before.WriteCalls + 1);
  EXPECT_EQ(ConsoleStats().Waits, before.Waits + 1);
  EXPECT_EQ(ConsoleTestClock(), 0u);
  std::string frame = ConsoleTestTakeOutput();

  ConsoleTestBegin();
  ConsoleTestKeysLater("x");
  ConsoleTestKeysLater("x");
  ClearScreen();
  WriteText("menu");
  EXPECT_EQ(GetKey(), 'x');
  ConsoleTestTakeOutput();
  drawScreen('C', 0x4A);
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_EQ(frame, ConsoleTestTakeOutput());
}

// The first screen goes out at once, even at a zero pause, so the caller
// sees the door start.
TEST_F(ConsolePace, TheFirstScreenGoesOutAtAZeroPause)
{
  ConsoleTestPausePercent(0);
  WriteText("logo");
  Pause(1000);
  EXPECT_EQ(ConsoleStats().WriteCalls, 1u);
  WriteText("menu");
  Pause(1000);
  EXPECT_EQ(ConsoleStats().WriteCalls, 1u);
}

// Text that keeps coming without a wait goes out a tick after it began,
// then once a tick.
TEST_F(ConsolePace, TextWithoutAWaitGoesOutOnceATick)
{
  FlushConsole();
  uint64_t start = ConsoleStats().WriteCalls;
  for (int ms = 0; ms < 100; ms++) {
    WriteChar('a');
    ConsoleTestClockRuns(1);
  }
  uint64_t writes = ConsoleStats().WriteCalls - start;
  EXPECT_GE(writes, 4u);
  EXPECT_LE(writes, 5u);
}

// ---- The line -------------------------------------------------------------

// A remote caller on pipes or a socket: moves and colours go out, and every
// line end as CR LF, scrolling included.
TEST_F(ConsolePace, ARemoteLineGetsAnsiWithCrLf)
{
  ConsoleTestPlainOutput();
  UseRemoteLine();
  TextAttribute = 0x1E;
  for (int i = 0; i < 30; i++)
    WriteText("line " + std::to_string(i) + "\n");
  WriteText("\x1b[5;10Hend");
  FlushConsole();
  std::string out = ConsoleTestTakeOutput();
  EXPECT_NE(out.find("\x1b["), std::string::npos) << out;
  EXPECT_NE(out.find('\n'), std::string::npos);
  EXPECT_TRUE(LineEndsAreCrLf(out)) << out;
  EXPECT_EQ(ScreenCopyChar(10, 5), 'e');
  EXPECT_EQ(ScreenCopyAttr(10, 5), 0x1E);
}

// The question for an ASCII caller: its text as it stands and the answer
// echoed, nothing of the picture drawn before it, Y or N in either case,
// other keys passed over.
TEST_F(ConsolePace, APlainQuestionSendsOnlyItsText)
{
  struct TCase {
    const char* Keys;
    bool Yes;
    const char* Echo;
  };
  for (const TCase& c : {TCase{"y", true, "Y\r\n"}, TCase{"Y", true, "Y\r\n"},
                         TCase{"n", false, "N\r\n"}, TCase{"x\r\x1b[AN", false, "N\r\n"}}) {
    SCOPED_TRACE(c.Keys);
    ConsoleTestBegin();
    ClearScreen();
    WriteText("\x1b[1;33mdrawn before");
    ConsoleTestKeys(c.Keys);
    EXPECT_EQ(AskPlainYesNo("Go on? (Y/N) ", 60000), c.Yes);
    EXPECT_EQ(ConsoleTestClock(), 0u);
    // The picture goes out whole afterwards.
    FlushConsole();
    std::string out = ConsoleTestTakeOutput();
    std::string question = std::string("Go on? (Y/N) ") + c.Echo;
    EXPECT_EQ(out.substr(0, question.size()), question);
    EXPECT_NE(TextOf(out.substr(question.size())).find("drawn before"), std::string::npos);
  }
}

// No answer in the time given is No; a caller who leaves takes the
// caller-gone path.
TEST_F(ConsolePace, APlainQuestionEndsWithoutAnAnswer)
{
  ConsoleTestInputOpen();
  SetHangupHandler(CountHangup);
  HangupCalls = 0;
  EXPECT_FALSE(AskPlainYesNo("Go on? ", 60000));
  EXPECT_EQ(ConsoleTestClock(), 60000u);
  EXPECT_EQ(ConsoleTestTakeOutput().substr(0, 9), "Go on? \r\n");
  EXPECT_EQ(HangupCalls, 0);

  ConsoleTestBegin();
  SetHangupHandler(CountHangup);
  try {
    AskPlainYesNo("Go on? ", 60000);
    ADD_FAILURE() << "the caller has gone";
  } catch (const TConsoleQuit& q) {
    EXPECT_EQ(q.Code, 0);
  }
  EXPECT_EQ(HangupCalls, 1);
  EXPECT_LT(ConsoleTestClock(), 60000u);
}
