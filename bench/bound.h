// The fewest bytes a terminal needs to go from one screen to the next, as
// the benchmark counts them: one glyph per changed cell, the shortest cursor
// move before each run of changed cells, the shortest colour change where
// the colour changes, and the move to where the cursor ends.
//
// Only the forms the door itself may send count: \r, \n (to the start of a
// row), \b, \e[nA..D, \e[y;xH and \e[...m with 0, 1, 5, 3d and 4d; and going
// over cells the terminal already shows in the colour it stands at. A cell
// is changed when its character or its colour is, a blank's foreground too:
// the terminal is to show ScreenCopy as it is.
#pragma once

#include <cstdint>

#include "tests/kit/screen.h"

// Bytes one cell's character takes on the wire.
int GlyphBytes(uint8_t ch, bool utf8);

// Shortest colour change from one attribute to another; 0 when equal.
int ColourCost(uint8_t from, uint8_t to);

// Shortest cursor move from (fx, fy) to (tx, ty) on the screen `now`, with
// the terminal writing in `pen`; going over cells already right counts.
int MoveCost(const TScreen& now, int fx, int fy, int tx, int ty, uint8_t pen, bool utf8);

// The lower bound of one frame.
int64_t LowerBound(const TScreen& before, const TScreen& after, bool utf8);
