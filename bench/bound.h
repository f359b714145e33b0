// The fewest bytes any encoder needs to go from one picture to the next,
// when it sends only what every ANSI-BBS terminal knows: \e[y;xH,
// \e[nA..D, \r, \n, \b, \e[...m (0, 1, 5, 3d, 4d), \e[K, \e[1K, \e[2K,
// \e[2J and text (no repeat, no ECH). Two pictures are the same where
// they look the same: a blank shows only its background and blink. The
// argument that nothing sends less is in bound.cpp.
#pragma once

#include <cstdint>

#include "tests/kit/screen.h"

// Bytes one cell's character takes on the wire.
int GlyphBytes(uint8_t ch, bool utf8);

// Shortest colour change from one attribute to another; 0 when equal.
int ColourCost(uint8_t from, uint8_t to);

// The lower bound of one frame: the terminal showed `before` (its cursor
// there; its pen and whether it waits to wrap are taken as unknown) and
// must show `after` with the cursor at after's.
int64_t LowerBound(const TScreen& before, const TScreen& after, bool utf8);
