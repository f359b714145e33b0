// Picture scripts: the readable sources of the door's ANSI art.
//
// A script is a list of drawing commands, one a line, painted in order:
// pixel commands (gradients, shapes, mountain ridges, stars, reflections,
// inline pixel drawings, lettering in our fonts) paint the pixel layer,
// two pixels to a text cell; text commands (pipe-coded text, panels, the
// small cards of the pay table) write text cells over it. Pixel
// coordinates run from 1 to 78 across and 1 to 48 down, cell coordinates
// from 1 to 78 and 1 to 24. Lines starting with ';' are comments.
//
// Two bright colours cannot share a text cell; a script that does not say
// "settle" (let the upper one fill the cell) fails on such a cell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/gen/canvas.h"
#include "data/gen/fontsrc.h"

// An example hand of the pay table page, as the script gives it.
struct TExampleHand {
  int32_t Payout;
  uint8_t Rank[5];
  uint8_t Suit[5];
};

struct TArtFile {
  std::string Output;  // where the file goes under the data directory, e.g. "files/help.ans"
  bool Pipe;           // colour as pipe codes: for pictures drawn paced
  int PacedLimit;      // most bytes the picture may cost when drawn paced, 0 if not paced
  std::vector<TExampleHand> Examples;
  TArtCanvas Canvas;
};

struct TArtContext {
  std::vector<TFontSource> Fonts;  // looked up by file name without ".tdf"
  std::string Version;             // stands for {version} in texts
};

bool LoadArtScript(const std::string& path, const TArtContext& context, TArtFile& art,
                   std::string& error);

// The bytes of an art file the door's renderer pauses on when it draws
// it paced: all but the two characters after a | that make a pipe code,
// and one more for the end of the file.
int PacedBytes(const std::string& file);

// The pay-table mini cards: "10H", "AS", "QD", "7C".
bool ParseCard(const std::string& text, int& rank, int& suit);
