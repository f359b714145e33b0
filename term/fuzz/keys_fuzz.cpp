// The key decoder on any bytes. An input is three bytes of settings (bit 0
// of the first: UTF-8; the rest of it: the quiet time; then two cut points)
// and the bytes a terminal might send. For any of them: no more bytes used
// than given, every key one the program knows, nothing left once the input
// has ended, a timed-out tail decoded as an ended one, and the bytes fed in
// three parts, the last with the input ended, give the keys and the cursor
// report they give whole.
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

// One call, checked, its keys and report added to run; returns the bytes used.
size_t Feed(std::string_view bytes, uint64_t quietMs, bool ended, bool utf8,
            TKeyDecoderState& state, TRun& run)
{
  TKeyBytes in;
  in.Bytes = bytes;
  in.QuietMs = quietMs;
  in.Ended = ended;
  in.Utf8 = utf8;
  TDecodedKeys out = DecodeKeys(in, state);
  Check(out.Used <= bytes.size());
  if (ended)
    Check(out.Used == bytes.size());
  for (int key : out.Keys)
    Check(KnownKey(key));
  run.Keys.insert(run.Keys.end(), out.Keys.begin(), out.Keys.end());
  if (out.Report) {
    run.Report = true;
    run.ReportRow = out.ReportRow;
    run.ReportCol = out.ReportCol;
  }
  return out.Used;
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
  uint64_t quietMs = data[0] >> 1;  // 0 to 127: both waits run out in range
  std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  size_t cutA = data[1] % (bytes.size() + 1);
  size_t cutB = data[2] % (bytes.size() + 1);
  if (cutA > cutB)
    std::swap(cutA, cutB);

  TKeyDecoderState state;
  TRun whole;
  Feed(bytes, 0, true, utf8, state, whole);

  // Not ended: whatever the quiet time, only whole keys, and once the wait
  // has run out the same as ended.
  state = TKeyDecoderState{};
  TRun waited;
  size_t used = Feed(bytes, quietMs, false, utf8, state, waited);
  if (!bytes.empty() && quietMs >= static_cast<uint64_t>(KeyWaitMs(bytes))) {
    Check(used == bytes.size());
    Check(SameRun(waited, whole));
  }

  state = TKeyDecoderState{};
  TRun parts;
  std::string pending = bytes.substr(0, cutA);
  pending.erase(0, Feed(pending, 0, false, utf8, state, parts));
  pending += bytes.substr(cutA, cutB - cutA);
  pending.erase(0, Feed(pending, 0, false, utf8, state, parts));
  pending += bytes.substr(cutB);
  Feed(pending, 0, true, utf8, state, parts);
  Check(SameRun(parts, whole));
  return 0;
}
