// The key decoder: the bytes a terminal sends, turned into the program's
// keys. It is a plain function of what it is given, so it can be tested and
// fuzzed alone; GetKey (term/console.h) feeds it what the terminal sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A decoded key is a plain key's byte (1 to 255) or kExtendedKey plus the
// scan code of an extended key (kKeyUp and the rest, term/console.h).
constexpr int kExtendedKey = 256;

// The sequence a decoder is in the middle of.
enum TKeySequence : uint8_t {
  ksNone,
  ksEscape,     // ESC
  ksCsi,        // ESC [ and its parameter bytes so far
  ksLinuxFKey,  // ESC [ [ : one more byte ends it
  ksSs3,        // ESC O
  ksUtf8,       // a UTF-8 lead byte and some of its continuation bytes
};

// What the decoder carries from one call to the next: bytes may arrive
// split anywhere, so a sequence begun in one call ends in a later one.
struct TKeyDecoderState {
  // The last key was a CR: an LF or NUL right after it belongs to the same
  // Enter.
  bool AfterCR = false;
  uint8_t Sequence = ksNone;
  // A control sequence's parameter bytes, the first kKeyParamsKept of
  // them; one with more is no key of ours and is only dropped.
  std::string Params;
  bool LongParams = false;
  // A UTF-8 character: the code point so far, the bytes still due, and
  // the smallest code point its length may carry.
  uint32_t Code = 0;
  uint8_t Due = 0;
  uint32_t Least = 0;
};

constexpr size_t kKeyParamsKept = 32;

struct TKeyBytes {
  std::string_view Bytes;  // arrived since the last call
  uint64_t QuietMs = 0;    // since the last byte arrived
  bool Ended = false;      // no more bytes are coming
  bool Utf8 = false;       // the terminal sends UTF-8
};

struct TDecodedKeys {
  std::vector<int> Keys;
  // A cursor position report among the bytes (the last one counts).
  bool Report = false;
  int ReportRow = 0;
  int ReportCol = 0;
};

// How long the unfinished sequence in state waits, in quiet milliseconds,
// for its next byte: a lone Escape or a UTF-8 character kKeyGapMs, a
// control sequence begun with ESC [ or ESC O a second (a line may deliver
// it in pieces); -1 when nothing is unfinished. After that, or when the
// input has ended, a lone Escape is the Escape key and anything else
// unfinished is dropped.
//
// kKeyGapMs: a slow line may hold any byte of a sequence back for 250 ms
// and the sequence still reads right; a lone Escape is answered well
// within 400 ms.
constexpr int kKeyGapMs = 300;
int KeyWaitMs(const TKeyDecoderState& state);

// Decodes every byte of in.Bytes; what is unfinished at the end stays in
// state for the next call. Control bytes inside a control sequence (an
// Enter typed while the terminal's report was on its way) are keys in
// their place, and the sequence goes on.
TDecodedKeys DecodeKeys(const TKeyBytes& in, TKeyDecoderState& state);
