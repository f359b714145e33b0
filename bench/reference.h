// An achievable reference for the door's encoder: an encoder of its own,
// over the sequences every ANSI-BBS terminal knows (CUP, CUF, CUB, CUD, CUU,
// CR, LF after CR, BS, SGR with 0, 1, 5, 3d and 4d, EL 0/1/2, ED 2J and
// text; no repeat, no ECH), that searches each changed row exhaustively:
// where to erase and in which colour, which cells to skip by moving or by
// sending them again, which pen to write each run in. It leaves a cell
// whose look would not change (a blank in another foreground) as it is.
// Its output is replayed through libvterm, picture after picture, and must
// show what the door's did.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/kit/screen.h"

// How a cell looks (a blank shows only its background and blink), as the
// door's own encoder sees it.
uint32_t CellLook(TCell c);

struct TReferenceRun {
  std::vector<uint64_t> Bytes;  // per picture
  int Wrong = 0;                // pictures libvterm did not show as asked
  std::string FirstWrong;
};

// The reference's bytes for the pictures in order, from a blank terminal.
TReferenceRun RunReference(const std::vector<TScreen>& pictures, bool utf8);

// The reference's bytes from the terminal showing `shown` (its cursor and
// pen; wrapped: after a character in the last column) to `want`.
std::string ReferenceFrame(const TScreen& shown, bool wrapped, const TScreen& want, bool utf8,
                           bool* wrappedAfter);
