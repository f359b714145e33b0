// The cheapest bytes that make the terminal show one row as wanted, found
// by a search over the row: where to erase and in which blank, which cells
// to skip by moving and which to send again instead, and which colour to
// write each run in. Only what every ANSI-BBS terminal knows is used:
// \e[y;xH, \e[nA..D, \r, \n after \r, \b, \e[...m (0, 1, 5, 3d, 4d),
// \e[K, \e[1K, \e[2K and text. A cell whose look would not change (a
// blank in another foreground) is left as it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How a cell looks on the terminal: a blank shows only its background and
// blink. kLookUnknown matches nothing.
inline constexpr uint32_t kLookUnknown = 0xFFFFFFFFu;
inline uint32_t CellLookOf(uint8_t ch, uint8_t attr)
{
  return ch == ' ' ? 0x10000u | (attr & 0xF0u) : (static_cast<uint32_t>(ch) << 8) | attr;
}

// Where the terminal stands before and after a row.
enum { rpCursorUnknown, rpCursorKnown, rpAfterLastColumn };
struct TRowPlanState {
  int Cursor;  // rpCursorUnknown, rpCursorKnown or rpAfterLastColumn (at X, Y)
  int X, Y;
  bool PenKnown;
  uint8_t Pen;
};

struct TRowPlanRow {
  int Cols;
  int Y;
  bool LastRow;         // its last cell's character is never sent (it may scroll)
  const uint8_t* Char;  // the row as wanted
  const uint8_t* Attr;
  const uint32_t* Shown;  // the looks the terminal shows now
  // A character's bytes on the wire, and the character appended to text.
  int (*GlyphLength)(uint8_t ch);
  void (*AppendGlyph)(std::string& out, uint8_t ch);
};

// The shortest colour change; from an unknown pen, the one from a reset.
std::string SgrText(bool known, uint8_t from, uint8_t to);
int SgrLength(bool known, uint8_t from, uint8_t to);
// The shortest cursor move from where the terminal stands. A line feed
// only ever follows a carriage return (some BBS packages send it on as
// CR LF); after the last column, where a terminal either waits to wrap or
// has wrapped, only a position means the same to both.
std::string MoveText(const TRowPlanState& at, int tx, int ty);
int MoveLength(const TRowPlanState& at, int tx, int ty);
// "\e[" n final, the count left out when 1.
std::string CountedMove(int n, char final);
std::string CursorPositionText(int x, int y);

// Appends the row's bytes to out and moves at to where they leave the
// terminal. Every cell of the row then shows as wanted, but a character
// wanted in the bottom-right corner.
void PlanRow(const TRowPlanRow& row, TRowPlanState& at, std::string& out);
