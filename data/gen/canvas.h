// A picture being made: a layer of pixels (two to a text cell, one above
// the other) under a layer of text cells, and the ANSI file it becomes.
#pragma once

#include <cstdint>
#include <string>

enum {
  kArtCols = 78,  // the renderer never writes columns 79 and 80
  kArtRows = 24,  // a 25th row would scroll the screen
  kArtPixelRows = kArtRows * 2,
  kNoPixel = -1,
};

struct TArtCell {
  bool Set;
  uint8_t Ch;    // CP437
  uint8_t Attr;  // foreground bits 0-3, background bits 4-6, never blink
};

struct TArtCanvas {
  uint8_t ClearAttr;   // the attribute the screen is cleared to before the picture
  bool SettleClashes;  // two bright colours in one cell: show the upper one
  TArtCell Cells[kArtRows][kArtCols];
  int8_t Pixels[kArtPixelRows][kArtCols];  // colour 0-15 or kNoPixel
};

// The cell a terminal shows: a blank in ClearAttr when nothing covers it.
struct TShownCell {
  bool Drawn;  // false: left as the screen was cleared
  uint8_t Ch;
  uint8_t Attr;
};

void ClearCanvas(TArtCanvas& canvas, uint8_t clearAttr);
// 0-based pixel column and row; outside the canvas nothing happens.
void SetPixel(TArtCanvas& canvas, int x, int y, int colour);
int PixelAt(const TArtCanvas& canvas, int x, int y);
// 0-based cell column and row; outside the canvas nothing happens.
void PutCell(TArtCanvas& canvas, int x, int y, uint8_t ch, uint8_t attr);

// A cell as shown: a text cell wins over the pixels under it. Two bright
// pixels of different colours cannot share a cell (a background is one of
// the eight dark colours); conflict is then set, and the cell shows the
// upper colour alone when the canvas settles clashes, else the lower one
// dark.
TShownCell ShownCell(const TArtCanvas& canvas, int x, int y, bool* conflict = nullptr);
int ColourConflicts(const TArtCanvas& canvas);

// True when the two cells look the same: a blank shows only its
// background, a full block only its foreground, half blocks may swap.
bool SameLook(uint8_t ch1, uint8_t attr1, uint8_t ch2, uint8_t attr2);

// The picture as an ANSI file for the door's renderer: rows end with a
// bare line feed (the renderer starts the next row at column 1), colour
// comes as escape sequences, or as pipe codes where the picture is drawn
// paced (the renderer does not pause on the two characters after the |),
// and cells left as cleared are stepped over. Colours are chosen so that
// the fewest bytes are sent.
std::string EncodeArt(const TArtCanvas& canvas, bool pipeCodes);
