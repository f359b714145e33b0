// The play modes, at the foot of the game's line: the menu picks one, play
// runs it, the table's score panel shows it and the top scorers name it.
// It calls nothing.
#pragma once

// The numbers stored in a score record's Mode, so they never change.
enum { kModeArcade = 0, kModeFree = 1, kModeTen = 2 };
