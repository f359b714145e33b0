#include "bench/bound.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TChange {
  int X, Y;
  char Char;
  uint8_t Attr;
};

struct TBoundCase {
  const char* What;
  int FromX, FromY;             // the cursor before
  std::vector<TChange> Before;  // cells on the blank screen before
  std::vector<TChange> After;   // cells on it after (Before not kept)
  int ToX, ToY;                 // the cursor after
  int64_t Bytes;
};

TScreen Make(const std::vector<TChange>& cells, int cx, int cy)
{
  TScreen s;
  BlankScreen(s, 80, 25);
  for (const TChange& c : cells)
    s.Cells[c.Y * 80 + c.X] = TCell{static_cast<uint8_t>(c.Char), c.Attr};
  s.CursorX = cx;
  s.CursorY = cy;
  return s;
}

TEST(LowerBound, CountsCellsMovesAndColours)
{
  const TBoundCase cases[] = {
      {"nothing changes", 5, 5, {}, {}, 5, 5, 0},
      {"only the cursor moves down a row", 5, 5, {}, {}, 5, 6, 3},              // \e[B
      {"only the cursor goes to the next row's start", 5, 5, {}, {}, 0, 6, 2},  // \r\n
      {"a character where the cursor stands", 0, 0, {}, {{0, 0, 'A', 7}}, 1, 0, 1},
      {"a character far away, cursor left after it", 0, 0, {}, {{40, 10, 'A', 7}}, 41, 10, 8 + 1},
      {"a character in a colour of its own",
       0,
       0,
       {},
       {{0, 0, 'A', 0x1F}},
       1,
       0,
       7 + 1},  // \e[1;44m
      // three blanks written over to get there, \e[32m, the blank, \r back
      {"a blank in another foreground is a change",
       0,
       0,
       {},
       {{3, 0, ' ', 0x02}},
       0,
       0,
       3 + 5 + 1 + 1},
      {"a blank on another background", 0, 0, {}, {{0, 0, ' ', 0x10}}, 1, 0, 8 + 1},  // \e[30;44m
      {"a short gap is written over rather than jumped",
       0,
       0,
       {},
       {{0, 0, 'X', 7}, {3, 0, 'Y', 7}},
       4,
       0,
       1 + 2 + 1},
      {"a gap in another colour is jumped",
       0,
       0,
       {{1, 0, 'a', 2}, {2, 0, 'b', 2}},
       {{0, 0, 'X', 7}, {1, 0, 'a', 2}, {2, 0, 'b', 2}, {3, 0, 'Y', 7}},
       4,
       0,
       1 + 4 + 1},  // \e[2C
      {"after the last column the next row starts by itself",
       0,
       0,
       {},
       {{79, 0, 'A', 7}, {0, 1, 'B', 7}},
       1,
       1,
       5 + 1 + 0 + 1},  // \e[79C
      {"a few columns back are backspaces", 10, 0, {}, {{8, 0, 'A', 7}}, 9, 0, 2 + 1},
      {"a changed cell counts once, not its old content",
       0,
       0,
       {{0, 0, 'Q', 7}},
       {{0, 0, 'R', 7}},
       1,
       0,
       1},
  };
  for (const TBoundCase& c : cases) {
    TScreen before = Make(c.Before, c.FromX, c.FromY);
    TScreen after = Make(c.After, c.ToX, c.ToY);
    EXPECT_EQ(LowerBound(before, after, false), c.Bytes) << c.What;
  }
}

TEST(LowerBound, ColourChangeTakesTheShorterForm)
{
  struct {
    uint8_t From, To;
    int Bytes;
  } cases[] = {
      {7, 7, 0},       {0x0F, 0x07, 3},  // \e[m
      {0x07, 0x0C, 7},                   // \e[1;31m
      {0x0C, 0x04, 7},                   // bright off: \e[0;31m
      {0x1F, 0x4F, 5},                   // \e[41m
      {0x87, 0x07, 3},                   // blink off: \e[m
      {0x70, 0x07, 3},                   // \e[m
  };
  for (const auto& c : cases)
    EXPECT_EQ(ColourCost(c.From, c.To), c.Bytes) << int(c.From) << " -> " << int(c.To);
}

TEST(LowerBound, Utf8GlyphsCountTheirBytes)
{
  TScreen before = Make({}, 0, 0);
  TScreen after = Make({{0, 0, static_cast<char>(219), 7}}, 1, 0);  // full block: 3 bytes in UTF-8
  EXPECT_EQ(LowerBound(before, after, false), 1);
  EXPECT_EQ(LowerBound(before, after, true), 3);
}

}  // namespace

namespace {

TEST(LowerBound, ErasesCountAsTheyWould)
{
  TScreen before, after;
  BlankScreen(before, 80, 25);
  for (int x = 10; x < 80; x++)
    before.Cells[3 * 80 + x] = TCell{'x', 7};
  before.CursorX = after.CursorX = 10;
  before.CursorY = after.CursorY = 3;
  BlankScreen(after, 80, 25);
  after.CursorX = 10;
  after.CursorY = 3;
  EXPECT_EQ(LowerBound(before, after, false), 3);  // \e[K

  for (TCell& c : before.Cells)
    c = TCell{'x', 0x1E};
  before.Pen = 0x1E;
  after.CursorX = after.CursorY = 0;
  EXPECT_EQ(LowerBound(before, after, false), 3 + 7);  // \e[m\e[H\e[2J
}

}  // namespace
