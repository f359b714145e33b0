// The key decoder on any bytes. An input is three bytes of settings (bit 0
// of the first: UTF-8; the rest of it: the quiet time in tens of
// milliseconds; then two cut points) and the bytes a terminal might send.
// For any of them: every key one the program knows, nothing left unfinished
// once the input has ended, a timed-out tail decoded as an ended one, the
// bytes fed in three parts, the last with the input ended, give the keys
// and the cursor report they give whole, and printable keys typed after a
// timed-out tail, or in bytes without an Escape, all arrive.
#include "term/console.h"
#include "term/keys.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

struct TRun {
  std::vector<int> Keys;
  bool Report = false;
  int ReportRow = 0;
  int ReportCol = 0;
};

bool KnownKey(int key)
{
  if (key >= 1 && key <= 255)
    return true;
  switch (key - kExtendedKey) {
    case kKeyHome:
    case kKeyUp:
    case kKeyPageUp:
    case kKeyLeft:
    case kKeyRight:
    case kKeyEnd:
    case kKeyDown:
    case kKeyPageDown: return true;
  }
  return false;
}

void Check(bool holds)
{
  if (!holds)
    abort();
}

// One call, checked, its keys and report added to run.
void Feed(std::string_view bytes, uint64_t quietMs, bool ended, bool utf8, TKeyDecoderState& state,
          TRun& run)
{
  TKeyBytes in;
  in.Bytes = bytes;
  in.QuietMs = quietMs;
  in.Ended = ended;
  in.Utf8 = utf8;
  TDecodedKeys out = DecodeKeys(in, state);
  if (ended)
    Check(KeyWaitMs(state) < 0);
  for (int key : out.Keys)
    Check(KnownKey(key));
  run.Keys.insert(run.Keys.end(), out.Keys.begin(), out.Keys.end());
  if (out.Report) {
    run.Report = true;
    run.ReportRow = out.ReportRow;
    run.ReportCol = out.ReportCol;
  }
}

std::vector<int> Printable(const std::vector<int>& keys)
{
  std::vector<int> p;
  for (int key : keys)
    if (key >= 0x20 && key <= 0x7E)
      p.push_back(key);
  return p;
}

bool SameRun(const TRun& a, const TRun& b)
{
  return a.Keys == b.Keys && a.Report == b.Report && a.ReportRow == b.ReportRow &&
         a.ReportCol == b.ReportCol;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 3)
    return 0;
  bool utf8 = data[0] & 1;
  uint64_t quietMs = (data[0] >> 1) * 10;  // 0 to 1270: every wait runs out in range
  std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  size_t cutA = data[1] % (bytes.size() + 1);
  size_t cutB = data[2] % (bytes.size() + 1);
  if (cutA > cutB)
    std::swap(cutA, cutB);

  TKeyDecoderState state;
  TRun whole;
  Feed(bytes, 0, true, utf8, state, whole);
  // Without an Escape no printable byte is part of a sequence, broken
  // UTF-8 included: each one is its key.
  if (bytes.find('\x1b') == std::string::npos)
    Check(Printable(whole.Keys) == Printable(std::vector<int>(bytes.begin(), bytes.end())));

  // Not ended: whatever the quiet time, only whole keys, and once the wait
  // has run out the same as ended.
  state = TKeyDecoderState{};
  TRun waited;
  Feed(bytes, quietMs, false, utf8, state, waited);
  TKeyDecoderState before;
  TRun unused;
  Feed(bytes, 0, false, utf8, before, unused);
  if (KeyWaitMs(before) < 0 || quietMs >= static_cast<uint64_t>(KeyWaitMs(before))) {
    Check(KeyWaitMs(state) < 0);
    Check(SameRun(waited, whole));

    // Nothing is left to swallow what comes next: printable keys typed
    // now all arrive, as typed.
    const std::string typed = "Az 9~";
    TRun after;
    Feed(typed, 0, false, utf8, state, after);
    Check(after.Keys == std::vector<int>(typed.begin(), typed.end()));
  }

  state = TKeyDecoderState{};
  TRun parts;
  Feed(std::string_view(bytes).substr(0, cutA), 0, false, utf8, state, parts);
  Feed(std::string_view(bytes).substr(cutA, cutB - cutA), 0, false, utf8, state, parts);
  Feed(std::string_view(bytes).substr(cutB), 0, true, utf8, state, parts);
  Check(SameRun(parts, whole));
  return 0;
}
