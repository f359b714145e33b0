#include "bench/bound.h"
#include "bench/reference.h"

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

TEST(LowerBound, CountsCellsRunsAndMoves)
{
  const TBoundCase cases[] = {
      {"nothing changes", 5, 5, {}, {}, 5, 5, 0},
      {"only the cursor moves down a row", 5, 5, {}, {}, 5, 6, 1},              // \n
      {"only the cursor goes to the next row's start", 5, 5, {}, {}, 0, 6, 2},  // \r\n
      {"only the cursor goes up", 5, 5, {}, {}, 5, 4, 3},                       // \e[A
      {"a character where the cursor stands", 0, 0, {}, {{0, 0, 'A', 7}}, 1, 0, 1},
      // a move of a byte at least, then the glyph
      {"a character far away, cursor left after it", 0, 0, {}, {{40, 10, 'A', 7}}, 41, 10, 2},
      // the pen may already be in it
      {"a character in a colour of its own", 0, 0, {}, {{0, 0, 'A', 0x1F}}, 1, 0, 1},
      {"a blank in another foreground looks the same", 0, 0, {}, {{3, 0, ' ', 0x02}}, 0, 0, 0},
      {"a blank on another background", 0, 0, {}, {{0, 0, ' ', 0x10}}, 1, 0, 1},
      // two glyphs and the byte to reach the second run
      {"a gap between two runs", 0, 0, {}, {{0, 0, 'X', 7}, {3, 0, 'Y', 7}}, 4, 0, 3},
      {"after the last column the next row starts by itself",
       0,
       0,
       {},
       {{79, 0, 'A', 7}, {0, 1, 'B', 7}},
       1,
       1,
       3},
      {"a few columns back", 10, 0, {}, {{8, 0, 'A', 7}}, 9, 0, 2},
      {"the cursor ends away from the text", 0, 0, {}, {{0, 0, 'A', 7}}, 5, 0, 2},
      {"a changed cell counts once, not its old content",
       0,
       0,
       {{0, 0, 'Q', 7}},
       {{0, 0, 'R', 7}},
       1,
       0,
       1},
      // two colours: the pen may start in either, \e[m into the other at least
      {"two colours need one change", 0, 0, {}, {{0, 0, 'A', 7}, {1, 0, 'B', 0x0F}}, 2, 0, 2 + 3},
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
  EXPECT_EQ(LowerBound(before, after, false), 4);  // \e[2J, with the pen and cursor right
}

}  // namespace

namespace {

// The bound holds against an encoder that really sends the pictures: on
// random changes of random screens it never exceeds the reference's bytes.
TEST(LowerBound, NeverAboveWhatTheReferenceSends)
{
  uint32_t seed = 12345;
  auto random = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const uint8_t attrs[] = {0x07, 0x0F, 0x1E, 0x70, 0x87, 0x4F};
  const char chars[] = {' ', ' ', ' ', 'a', 'b', static_cast<char>(219)};
  TScreen before;
  BlankScreen(before, 80, 25);
  for (int round = 0; round < 60; round++) {
    TScreen after = before;
    int changes = 1 + static_cast<int>(random(round % 10 == 0 ? 2000 : 60));
    for (int i = 0; i < changes; i++) {
      int at = static_cast<int>(random(80 * 25 - 1));
      int run = 1 + static_cast<int>(random(12));
      TCell c = {static_cast<uint8_t>(chars[random(6)]), attrs[random(6)]};
      for (int k = 0; k < run && at + k < 80 * 25 - 1; k++)
        after.Cells[at + k] = c;
    }
    after.CursorX = static_cast<int>(random(80));
    after.CursorY = static_cast<int>(random(25));
    bool wrapped = false;
    for (bool utf8 : {false, true}) {
      std::string sent = ReferenceFrame(before, false, after, utf8, &wrapped);
      EXPECT_LE(LowerBound(before, after, utf8), static_cast<int64_t>(sent.size()))
          << "round " << round << (utf8 ? " UTF-8" : "");
    }
    before = after;
    before.Pen = attrs[random(6)];
  }
}

}  // namespace
