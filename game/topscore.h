// The top scorers screen: the ten entries of the score file on a panel
// over the joker backdrop, until a key is pressed. Beside the table on the
// game's line: start-up, the menu and play call it; its rows come from
// game/scorerow.h.
#pragma once

#include <cstdint>
#include <string>

#include "game/scorerow.h"  // ModeName, for the game's callers

void ShowTopScorers();

// Writes a pipe-coded text centred on row: it starts at column
// 40 - length / 2, the pipe codes counted in the length.
void WriteCentred(const std::string& text, int row);
