// The key decoder: the bytes a terminal sends, turned into the program's
// keys. It is a plain function of what it is given, so it can be tested and
// fuzzed alone; GetKey (term/console.h) feeds it what the terminal sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// A decoded key is a plain key's byte (1 to 255) or kExtendedKey plus the
// scan code of an extended key (kKeyUp and the rest, term/console.h).
constexpr int kExtendedKey = 256;

// What the decoder carries from one call to the next.
struct TKeyDecoderState {
  // The last key was a CR: an LF or NUL right after it belongs to the same
  // Enter.
  bool AfterCR = false;
};

struct TKeyBytes {
  std::string_view Bytes;  // arrived and not yet decoded
  uint64_t QuietMs = 0;    // since the last of them arrived
  bool Ended = false;      // no more bytes are coming
  bool Utf8 = false;       // the terminal sends UTF-8
};

struct TDecodedKeys {
  std::vector<int> Keys;
  size_t Used = 0;  // bytes decoded, from the front; the rest waits
  // A cursor position report among the bytes (the last one counts).
  bool Report = false;
  int ReportRow = 0;
  int ReportCol = 0;
};

// How long unfinished bytes wait for the rest of their sequence: a lone
// Escape 10 ms, anything else 100 ms. After that, or when the input has
// ended, they are decoded as they stand: a lone Escape is the Escape key
// and a broken sequence is dropped.
int KeyWaitMs(std::string_view pending);

TDecodedKeys DecodeKeys(const TKeyBytes& in, TKeyDecoderState& state);
