// A terminal's picture as the tests and the benchmark read it: cells of a
// CP437 character and a PC attribute, row by row, with the cursor and the
// pen. Coordinates here are 0-based.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TCell {
  uint8_t Char;  // CP437
  uint8_t Attr;  // PC attribute: foreground 0-3, background 4-6, blink 7
};

// Cells in rows, the cursor and the colour its next character would take.
struct TScreen {
  int Cols = 80;
  int Rows = 25;
  std::vector<TCell> Cells;
  int CursorX = 0;
  int CursorY = 0;
  uint8_t Pen = 7;
};

// A cleared terminal: light grey blanks, the cursor at the top left.
void BlankScreen(TScreen& screen, int cols, int rows);
const TCell& CellOf(const TScreen& screen, int x, int y);
TCell& CellOf(TScreen& screen, int x, int y);
bool SameCell(TCell a, TCell b);

// Every cell a light grey blank, as a clear leaves it.
bool ScreenCleared(const TScreen& screen);
// No character but blanks, whatever the colours.
bool ScreenWithoutText(const TScreen& screen);

// The console's ScreenCopy (of a test-mode console too) as a picture.
TScreen ConsoleScreen();

// Row y's characters, CP437.
std::string ScreenRowText(const TScreen& screen, int y);
// Every row, '\n' after each.
std::string ScreenRowsText(const TScreen& screen);
// CP437 text in UTF-8, for a failure message.
std::string Cp437AsUtf8(const std::string& text);

// The cells that differ, as "(x,y) want CH/AT got CH/AT" lines (1-based),
// at most twelve and a count of the rest; empty when none. A blank shows
// the same whatever its foreground.
std::string ScreenDifferences(const TScreen& want, const TScreen& got);
