// The key decoder alone: bytes, the time since the last of them and the end
// of input, to keys; what is unfinished waits in the decoder's state.
#include "term/keys.h"

#include "term/console.h"
#include "term/testing/keybytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// A key as the decoder gives an extended one: its scan code over kExtendedKey.
constexpr int Ext(int scanCode)
{
  return kExtendedKey + scanCode;
}
const int kGap = kKeyGapMs;

struct TDecodeCase {
  std::string Bytes;
  uint64_t QuietMs;
  bool Ended;
  bool Utf8;
  std::vector<int> Keys;
  bool Waiting;  // something unfinished is left in the state
};

TDecodedKeys Decode(const std::string& bytes, uint64_t quietMs, bool ended, bool utf8,
                    TKeyDecoderState& state)
{
  TKeyBytes in;
  in.Bytes = bytes;
  in.QuietMs = quietMs;
  in.Ended = ended;
  in.Utf8 = utf8;
  return DecodeKeys(in, state);
}

std::string Shown(const std::string& s)
{
  return testing::PrintToString(s);
}

// Feeds chunks one call each, the last one with the input ended; returns
// every key made.
std::vector<int> FeedInChunks(const std::vector<std::string>& chunks, bool utf8)
{
  TKeyDecoderState state;
  std::vector<int> keys;
  for (size_t i = 0; i < chunks.size(); i++) {
    TDecodedKeys out = Decode(chunks[i], 0, i + 1 == chunks.size(), utf8, state);
    keys.insert(keys.end(), out.Keys.begin(), out.Keys.end());
  }
  return keys;
}

// Bytes as a line delivers them: each step's bytes arrive, then that many
// quiet milliseconds pass; the decoder is asked at both moments, as GetKey
// asks it when bytes come and when a wait runs out. The input does not end.
struct TTimedStep {
  std::string Bytes;
  uint64_t QuietAfterMs;
};

std::vector<int> FeedTimed(const std::vector<TTimedStep>& steps, bool utf8, TDecodedKeys* report)
{
  TKeyDecoderState state;
  std::vector<int> keys;
  for (const TTimedStep& step : steps)
    for (const TDecodedKeys& out : {Decode(step.Bytes, 0, false, utf8, state),
                                    Decode("", step.QuietAfterMs, false, utf8, state)}) {
      keys.insert(keys.end(), out.Keys.begin(), out.Keys.end());
      if (report != nullptr && out.Report)
        *report = out;
    }
  return keys;
}

}  // namespace

TEST(KeyDecoder, BytesAndTimesToKeys)
{
  const std::string longCsi = "\x1b[" + std::string(30, '1') + "A";
  const std::string hugeCsi = "\x1b[" + std::string(500, '1') + "A";
  const TDecodeCase cases[] = {
      // A lone Escape waits for the rest of a sequence: past the 250 ms a
      // slow line may hold a byte back, short of 400 ms.
      {"\x1b", 0, false, false, {}, true},
      {"\x1b", 250, false, false, {}, true},
      {"\x1b", kGap - 1, false, false, {}, true},
      {"\x1b", kGap, false, false, {kKeyEscape}, false},
      {"\x1b", 0, true, false, {kKeyEscape}, false},
      {"a\x1b", kGap - 1, false, false, {'a'}, true},
      // A control sequence begun waits a second, then is dropped.
      {"\x1b[", 100, false, false, {}, true},
      {"\x1b[", 999, false, false, {}, true},
      {"\x1b[", 1000, false, false, {}, false},
      {"\x1b[1;5", 1000, false, false, {}, false},
      {"\x1bO", 500, false, false, {}, true},
      {"\x1bO", 0, true, false, {}, false},
      // Whole sequences do not wait.
      {"\x1b[A", 0, false, false, {Ext(kKeyUp)}, false},
      {"\x1bOB\x1b[", 0, false, false, {Ext(kKeyDown)}, true},
      {longCsi, 0, false, false, {Ext(kKeyUp)}, false},
      // Any length is dropped whole, up to its final byte.
      {hugeCsi + "z", 0, false, false, {'z'}, false},
      {"\x1b[?1049h\x1b[>0;10;1c\x1b[1;5Zq", 0, false, false, {'q'}, false},
      // The Linux console's F1 to F5, the ANSI-BBS PgUp and PgDn.
      {"\x1b[[A\x1b[[E!", 0, false, false, {'!'}, false},
      {"\x1b[[", 0, false, false, {}, true},
      {"\x1b[V\x1b[U", 0, false, false, {Ext(kKeyPageUp), Ext(kKeyPageDown)}, false},
      // Escape before anything but [ or O is the Escape key.
      {"\x1b\x1b[B\x1bx", 0, false, false, {kKeyEscape, Ext(kKeyDown), kKeyEscape, 'x'}, false},
      // A control key inside a sequence is a key in its place.
      {"\x1b[1;\r5C", 0, false, false, {kKeyEnter, Ext(kKeyRight)}, false},
      {"\x1bO\177A", 0, false, false, {kKeyBackspace, Ext(kKeyUp)}, false},
      // A sequence broken off by Escape or a byte that has no place in it is
      // dropped; the byte is read on its own.
      {"\x1b[12\x1b[A", 0, false, false, {Ext(kKeyUp)}, false},
      {"\x1b[12\x82", 0, false, false, {0x82}, false},
      // A cursor report is no key.
      {"\x1b[12;40Rz", 0, false, false, {'z'}, false},
      {"\x1b[12Rz", 0, false, false, {'z'}, false},
      // UTF-8 waits for its continuation bytes as long; a broken character
      // drops only its own bytes.
      {"\xc3", 0, false, true, {}, true},
      {"\xc3", 250, false, true, {}, true},
      {"\xc3", kGap, false, true, {}, false},
      {"\xc3\xa9", 0, false, true, {0x82}, false},
      {"\303A", 0, false, true, {'A'}, false},
      {"\xc3\r", 0, false, true, {kKeyEnter}, false},
      {"\xe2\x96\r", 0, false, true, {kKeyEnter}, false},
      {"\xe2\r", 0, false, true, {kKeyEnter}, false},
      {"\xff\xbfq", 0, false, true, {'q'}, false},
      // An overlong form is dropped, not read as the letter it spells.
      {"\xe0\x81\x81z", 0, false, true, {'z'}, false},
      {"\xc3\xa9", 0, false, false, {0xC3, 0xA9}, false},
      // Enter, Backspace and NUL.
      {"\r\n\r\0x"s, 0, false, false, {kKeyEnter, kKeyEnter, 'x'}, false},
      {"\0\x7f"s, 0, false, false, {kKeyBackspace}, false},
  };
  for (const TDecodeCase& c : cases) {
    TKeyDecoderState state;
    TDecodedKeys out = Decode(c.Bytes, c.QuietMs, c.Ended, c.Utf8, state);
    EXPECT_EQ(out.Keys, c.Keys) << Shown(c.Bytes) << " after " << c.QuietMs << " ms";
    EXPECT_EQ(KeyWaitMs(state) >= 0, c.Waiting)
        << Shown(c.Bytes) << " after " << c.QuietMs << " ms";
  }
}

// A line splits keys and delays their bytes: within the waits nothing
// changes, past them the bytes are read as they stand.
TEST(KeyDecoder, BytesSpreadOverTime)
{
  struct {
    std::vector<TTimedStep> Steps;
    bool Utf8;
    std::vector<int> Keys;
  } cases[] = {
      {{{"a", 30}, {"b", 30}, {"\x1b", 30}, {"[", 30}, {"A", 30}}, false, {'a', 'b', Ext(kKeyUp)}},
      {{{"\x1b", kGap - 1}, {"[A", 0}}, false, {Ext(kKeyUp)}},
      {{{"\x1b", 250}, {"[", 250}, {"A", 0}}, false, {Ext(kKeyUp)}},
      {{{"\x1b", 250}, {"O", 250}, {"D", 0}}, false, {Ext(kKeyLeft)}},
      {{{"\x1b", kGap}, {"[A", 0}}, false, {kKeyEscape, '[', 'A'}},
      {{{"\x1b[", 999}, {"A", 0}}, false, {Ext(kKeyUp)}},
      {{{"\x1b[", 1000}, {"A", 0}}, false, {'A'}},
      {{{"\x1b", 50}, {"O", 900}, {"D", 0}}, false, {Ext(kKeyLeft)}},
      {{{"\x1b[", 400}, {"5", 400}, {"~", 0}}, false, {Ext(kKeyPageUp)}},
      {{{"\x1b[[", 500}, {"B", 0}, {"c", 0}}, false, {'c'}},
      {{{"\xc3", kGap}, {"\r", 0}}, true, {kKeyEnter}},
      {{{"\xc3", 250}, {"\xa9", 0}}, true, {0x82}},
      {{{"\xe2\x96", 40}, {"\x88", 0}}, true, {0xDB}},
  };
  for (const auto& c : cases) {
    std::string all;
    for (const TTimedStep& step : c.Steps)
      all += Shown(step.Bytes) + "+" + std::to_string(step.QuietAfterMs) + "ms ";
    EXPECT_EQ(FeedTimed(c.Steps, c.Utf8, nullptr), c.Keys) << all;
  }
}

TEST(KeyDecoder, CursorReportGivesRowAndColumn)
{
  TKeyDecoderState state;
  TDecodedKeys out = Decode("a\x1b[3;7R\x1b[12;40R", 0, false, false, state);
  EXPECT_TRUE(out.Report);
  EXPECT_EQ(out.ReportRow, 12);  // the last report counts
  EXPECT_EQ(out.ReportCol, 40);
  EXPECT_EQ(out.Keys, std::vector<int>{'a'});
  EXPECT_FALSE(Decode("\x1b[5R\x1b[1;2;3R", 0, false, false, state).Report);
}

// The terminal's answer comes while the caller types: keys before it and
// among its bytes are kept, in order, and the answer is still read.
TEST(KeyDecoder, KeysAroundTheCursorReportAreKept)
{
  struct {
    std::vector<TTimedStep> Steps;
    std::vector<int> Keys;
  } cases[] = {
      {{{"\r", 0}, {"\x1b[24;80R", 0}}, {kKeyEnter}},
      {{{"\r\x1b[24;80R", 0}}, {kKeyEnter}},
      {{{"\x1b[24;", 200}, {"\r", 200}, {"80R", 0}}, {kKeyEnter}},
      {{{"x\x1b[2", 30}, {"4;\b8", 30}, {"0Ry", 0}}, {'x', kKeyBackspace, 'y'}},
      {{{"\x1b", 20}, {"[24;80R", 0}, {"\x1b[B", 0}}, {Ext(kKeyDown)}},
  };
  for (const auto& c : cases) {
    TDecodedKeys report;
    EXPECT_EQ(FeedTimed(c.Steps, false, &report), c.Keys) << Shown(c.Steps[0].Bytes);
    EXPECT_TRUE(report.Report) << Shown(c.Steps[0].Bytes);
    EXPECT_EQ(report.ReportRow, 24);
    EXPECT_EQ(report.ReportCol, 80);
  }
}

TEST(KeyDecoder, ACarriageReturnCarriesOverToTheNextCall)
{
  struct {
    std::string First, Second;
    std::vector<int> SecondKeys;
  } cases[] = {
      {"\r", "\n", {}},   {"\r", "\0"s, {}},         {"\r", "\r\n", {kKeyEnter}},
      {"\r", "x", {'x'}}, {"\n", "\n", {kKeyEnter}},
  };
  for (const auto& c : cases) {
    TKeyDecoderState state;
    EXPECT_EQ(Decode(c.First, 0, false, false, state).Keys, std::vector<int>{kKeyEnter});
    EXPECT_EQ(Decode(c.Second, 0, false, false, state).Keys, c.SecondKeys)
        << Shown(c.First + c.Second);
  }
  // A call that stops at an unfinished sequence has looked at its first byte.
  TKeyDecoderState state;
  Decode("\r", 0, false, false, state);
  EXPECT_TRUE(Decode("\x1b[", 0, false, false, state).Keys.empty());
  EXPECT_EQ(Decode("B\n", 0, false, false, state).Keys,
            (std::vector<int>{Ext(kKeyDown), kKeyEnter}));
}

// Bytes split anywhere, or delivered one by one, decode as they do whole.
TEST(KeyDecoder, SplitAnywhereGivesTheSameKeys)
{
  const std::string streams[] = {
      "a\r\nb\x1b[A\x1b[5~\x1bOD\r\0c"s,
      "\x1b\x1b[B\x1bx\x1b[12;40R\x1b[2~z\x7f",
      "\xc3\xa9\xe2\x96\x88\xe2\x82\xac!\x1b[1;5C",
      "\x1b[" + std::string(300, '9') + "H\x1b",
      "\x1b[[A\x1b[V\x1b[U\x1b[12;\r40R\xe2\r\xc3q\x1bO\nB",
  };
  for (const std::string& s : streams)
    for (bool utf8 : {false, true}) {
      std::vector<int> whole = FeedInChunks({s}, utf8);
      for (size_t cut = 0; cut <= s.size(); cut++)
        EXPECT_EQ(FeedInChunks({s.substr(0, cut), s.substr(cut)}, utf8), whole)
            << Shown(s) << " cut at " << cut;
      std::vector<std::string> bytes;
      for (char c : s)
        bytes.push_back(std::string(1, c));
      bytes.push_back("");
      EXPECT_EQ(FeedInChunks(bytes, utf8), whole) << Shown(s) << " byte by byte";
    }
}

TEST(KeyDecoder, WaitDependsOnWhatIsUnfinished)
{
  struct {
    std::string Bytes;
    bool Utf8;
    int WaitMs;
  } cases[] = {
      {"", false, -1},          {"a", false, -1},        {"\x1b", false, kGap},
      {"a\x1b", false, kGap},   {"\x1b[", false, 1000},  {"\x1b[12;4", false, 1000},
      {"\x1bO", false, 1000},   {"\x1b[[", false, 1000}, {"\xc3", true, kGap},
      {"\xe2\x96", true, kGap}, {"\xc3", false, -1},
  };
  for (const auto& c : cases) {
    TKeyDecoderState state;
    Decode(c.Bytes, 0, false, c.Utf8, state);
    EXPECT_EQ(KeyWaitMs(state), c.WaitMs) << Shown(c.Bytes);
  }
}

// ---- Reading keys ----------------------------------------------------------------

// Keys typed and not read are dropped whole; a sequence still on its way
// is kept, so its tail does not turn into typed text.
TEST(ReadingKeys, DropWaitingKeysKeepsOnlyWhatIsUnfinished)
{
  ConsoleTestBegin();
  ConsoleTestKeys("ab\x1b[A\x1b[");
  ConsoleTestKeysLater("x");  // the caller is still there
  EXPECT_EQ(GetKey(), 'a');
  DropWaitingKeys();
  ConsoleTestKeys("B");
  bool extended = false;
  EXPECT_EQ(ReadKey(extended), kKeyDown);
  EXPECT_TRUE(extended);
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(GetKey(), 'x');
  ConsoleTestEnd();
}

// The wait for the rest of a sequence runs on the clock: a lone Escape is
// the Escape key once its quiet has gone by (within 400 ms), and the keys
// typed at a later wait come after it.
TEST(ReadingKeys, ALoneEscapeWaitsItsQuietThenKeysTypedLaterFollow)
{
  ConsoleTestBegin();
  ConsoleTestKeys("\x1b");
  ConsoleTestKeysLater("[A");
  EXPECT_EQ(GetKey(), kKeyEscape);
  EXPECT_EQ(ConsoleTestClock(), static_cast<uint64_t>(kKeyGapMs));
  EXPECT_LT(ConsoleTestClock(), 400u);
  EXPECT_EQ(GetKey(), '[');
  EXPECT_EQ(GetKey(), 'A');
  EXPECT_THROW(GetKey(), TConsoleQuit);
  ConsoleTestEnd();
}

// A telnet client's option talk never reaches the program as keys, and it
// may arrive in pieces among them; IAC IAC is the byte 255.
TEST(ReadingKeys, TelnetCommandsAreNoKeys)
{
  ConsoleTestBegin();
  ConsoleTestKeys(
      "\xff\xfb\x18"
      "A\xff\xfa\x18");
  ConsoleTestKeys(std::string("\0ANSI\xff\xf0", 7) + "n");
  ConsoleTestKeys(std::string("\xff\xfa\x1f\0\x50\0\x19\xff\xf0", 9) + "\xff\xff\r");
  std::vector<int> keys;
  try {
    for (;;)
      keys.push_back(GetKey());
  } catch (const TConsoleQuit&) {}
  EXPECT_EQ(keys, (std::vector<int>{'A', 'n', 0xFF, kKeyEnter}));
  ConsoleTestEnd();
}

// ReadKey reads a key whole, and a half key that a GetKey left behind is
// no key for the screen that reads next.
TEST(ReadingKeys, NoHalfKeyIsLeftForTheNextScreen)
{
  ConsoleTestBegin();
  ConsoleTestKeys(std::string(kUp) + "a" + kLeft);
  EXPECT_EQ(GetKey(), 0);  // the first half of Up
  bool extended = true;
  EXPECT_EQ(ReadKey(extended), 'a');
  EXPECT_FALSE(extended);
  EXPECT_EQ(ReadKey(extended), kKeyLeft);
  EXPECT_TRUE(extended);
  EXPECT_FALSE(KeyWaiting());
  ConsoleTestEnd();
}
