// Screen furniture: half-block windows and panels, the Yes/No toggle, and
// saving and repainting the whole 80 x 25 screen.
#pragma once

#include <cstdint>
#include <string>

// CP437 block characters the frames are drawn with.
enum : uint8_t {
  kFullBlock = 219,
  kLowerHalf = 220,
  kLeftHalf = 221,
  kRightHalf = 222,
  kUpperHalf = 223,
};

enum { kScreenCols = 80, kScreenRows = 25 };

struct TCharInfo {
  uint8_t Ch;  // CP437 code
  uint8_t Attr;
};

// Row after row from the top: column c, row r at Cell[r - 1][c - 1].
struct TScreenBuf {
  TCharInfo Cell[kScreenRows][kScreenCols];
};
static_assert(sizeof(TScreenBuf) == 4000, "a saved screen is 4000 bytes");

// A light-grey window with a blue title row (y1 + 1); the half-block frame
// blends into a screen of background colour backdrop. Leaves attribute 7.
void DrawWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t backdrop);
// A raised light-grey panel. Leaves attribute 0x70 for the text inside.
void DrawPanel(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2);
// "Yes" or "No " at (x, y), toggled by Left and Right, taken by Enter or
// Space. TextAttribute is kept; the cursor stays after the word.
bool AskYesNo(uint8_t x, uint8_t y, uint8_t attr, bool def);
void SaveScreen(TScreenBuf& image);
// Cursor and TextAttribute come back as they were.
void RestoreScreen(const TScreenBuf& image);
// Writes text (shown as SafeText) at screen cell (x, y), never in the
// bottom-right cell; cursor, window and TextAttribute are kept.
void PutTextAt(const std::string& text, uint8_t x, uint8_t y, uint8_t attr);
// A cell of ScreenCopy; outside the 80 x 25 screen a blank on 7.
char ScreenCharAt(int x, int y);
uint8_t ScreenAttrAt(int x, int y);
