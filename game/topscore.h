// The top scorers screen: the ten entries of the score file on a panel
// over the joker backdrop, until a key is pressed. Beside the table on the
// game's line: start-up, the menu and play call it; in game/ it uses only
// the mode numbers.
#pragma once

#include <cstdint>
#include <string>

void ShowTopScorers();

// "Arcade", "Free", "Ten"; "?" for a mode no game has.
std::string ModeName(uint8_t mode);

// Writes a pipe-coded text centred on row: it starts at column
// 40 - length / 2, the pipe codes counted in the length.
void WriteCentred(const std::string& text, int row);
