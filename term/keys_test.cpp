// The key decoder alone: bytes, the time since the last of them and the end
// of input, to keys and the bytes used.
#include "term/keys.h"

#include "term/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

const int kUp = kExtendedKey + kKeyUp;
const int kDown = kExtendedKey + kKeyDown;

struct TDecodeCase {
  std::string Bytes;
  uint64_t QuietMs;
  bool Ended;
  bool Utf8;
  std::vector<int> Keys;
  size_t Used;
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

// Feeds chunks one call each, the undecoded rest carried to the next, the
// last one with the input ended; returns every key made.
std::vector<int> FeedInChunks(const std::vector<std::string>& chunks, bool utf8)
{
  TKeyDecoderState state;
  std::string pending;
  std::vector<int> keys;
  for (size_t i = 0; i < chunks.size(); i++) {
    pending += chunks[i];
    TDecodedKeys out = Decode(pending, 0, i + 1 == chunks.size(), utf8, state);
    keys.insert(keys.end(), out.Keys.begin(), out.Keys.end());
    pending.erase(0, out.Used);
  }
  return keys;
}

}  // namespace

TEST(KeyDecoder, BytesAndTimesToKeys)
{
  const std::string longCsi = "\x1b[" + std::string(30, '1') + "A";
  const std::string tooLongCsi = "\x1b[" + std::string(31, '1') + "A";
  const TDecodeCase cases[] = {
      // A lone Escape waits 10 ms for the rest of a sequence.
      {"\x1b", 0, false, false, {}, 0},
      {"\x1b", 9, false, false, {}, 0},
      {"\x1b", 10, false, false, {kKeyEscape}, 1},
      {"\x1b", 0, true, false, {kKeyEscape}, 1},
      // A sequence begun waits 100 ms, then is dropped.
      {"\x1b[", 10, false, false, {}, 0},
      {"\x1b[", 99, false, false, {}, 0},
      {"\x1b[", 100, false, false, {}, 2},
      {"\x1b[1;5", 100, false, false, {}, 5},
      {"\x1bO", 50, false, false, {}, 0},
      {"\x1bO", 0, true, false, {}, 2},
      // The wait is judged on all that is pending, not on the tail alone.
      {"a\x1b", 50, false, false, {'a'}, 1},
      {"a\x1b", 100, false, false, {'a', kKeyEscape}, 2},
      // Whole sequences do not wait.
      {"\x1b[A", 0, false, false, {kUp}, 3},
      {"\x1bOB\x1b[", 0, false, false, {kDown}, 3},
      {longCsi, 0, false, false, {kUp}, longCsi.size()},
      // Longer than any key: dropped up to the bound, the rest read alone.
      {tooLongCsi, 0, false, false, {'A'}, tooLongCsi.size()},
      // A cursor report is no key.
      {"\x1b[12;40Rz", 0, false, false, {'z'}, 9},
      {"\x1b[12Rz", 0, false, false, {'z'}, 6},
      // UTF-8 waits for its continuation bytes like a sequence.
      {"\xc3", 0, false, true, {}, 0},
      {"\xc3", 100, false, true, {}, 1},
      {"\xc3\xa9", 0, false, true, {0x82}, 2},
      {"\303A", 0, false, true, {'A'}, 2},
      {"\xc3\xa9", 0, false, false, {0xC3, 0xA9}, 2},
      // Enter, Backspace and NUL.
      {"\r\n\r\0x"s, 0, false, false, {kKeyEnter, kKeyEnter, 'x'}, 5},
      {"\0\x7f"s, 0, false, false, {kKeyBackspace}, 2},
  };
  for (const TDecodeCase& c : cases) {
    TKeyDecoderState state;
    TDecodedKeys out = Decode(c.Bytes, c.QuietMs, c.Ended, c.Utf8, state);
    EXPECT_EQ(out.Keys, c.Keys) << Shown(c.Bytes) << " after " << c.QuietMs << " ms";
    EXPECT_EQ(out.Used, c.Used) << Shown(c.Bytes) << " after " << c.QuietMs << " ms";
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
  EXPECT_EQ(Decode("\x1b[", 0, false, false, state).Used, 0u);
  EXPECT_EQ(Decode("\x1b[B\n", 0, false, false, state).Keys, (std::vector<int>{kDown, kKeyEnter}));
}

// Bytes split anywhere decode as they do whole.
TEST(KeyDecoder, SplitAnywhereGivesTheSameKeys)
{
  const std::string streams[] = {
      "a\r\nb\x1b[A\x1b[5~\x1bOD\r\0c"s,
      "\x1b\x1b[B\x1bx\x1b[12;40R\x1b[2~z\x7f",
      "\xc3\xa9\xe2\x96\x88\xe2\x82\xac!\x1b[1;5C",
      "\x1b[" + std::string(31, '9') + "H\x1b",
  };
  for (const std::string& s : streams)
    for (bool utf8 : {false, true}) {
      std::vector<int> whole = FeedInChunks({s}, utf8);
      for (size_t cut = 0; cut <= s.size(); cut++)
        EXPECT_EQ(FeedInChunks({s.substr(0, cut), s.substr(cut)}, utf8), whole)
            << Shown(s) << " cut at " << cut;
    }
}

TEST(KeyDecoder, WaitIsTenMillisecondsForALoneEscapeOnly)
{
  EXPECT_EQ(KeyWaitMs("\x1b"), 10);
  EXPECT_EQ(KeyWaitMs("\x1b["), 100);
  EXPECT_EQ(KeyWaitMs("a\x1b"), 100);
  EXPECT_EQ(KeyWaitMs("\xc3"), 100);
}
