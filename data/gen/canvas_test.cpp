// The encoder against the door's own renderer: whatever a canvas holds,
// the file made from it draws exactly that.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "art/ansi.h"
#include "data/gen/canvas.h"
#include "term/console.h"

static uint32_t Seed = 12345;

static uint32_t Next(uint32_t n)
{
  Seed = Seed * 1103515245u + 12345u;
  return ((Seed >> 16) & 0x7FFF) % n;
}

// A canvas of every kind of cell: blanks and blocks, half blocks both
// ways, letters, colour changes from bright to dark and back, and holes
// left as the screen was cleared.
static void FillRandomly(TArtCanvas& canvas, uint8_t clearAttr)
{
  static const uint8_t kChars[] = {' ', 219, 220, 223, 221, 222, 176, 177, 178, 'A', '7', '#', 250};
  ClearCanvas(canvas, clearAttr);
  for (int y = 0; y < kArtRows; y++)
    for (int x = 0; x < kArtCols; x++) {
      int roll = int(Next(10));
      if (roll < 2)
        continue;  // left cleared
      if (roll < 5) {
        SetPixel(canvas, x, 2 * y, int(Next(3)) == 0 ? kNoPixel : int(Next(8)));
        SetPixel(canvas, x, 2 * y + 1, int(Next(16)));
        continue;
      }
      uint8_t attr = uint8_t(Next(8) << 4 | Next(16));
      PutCell(canvas, x, y, kChars[Next(sizeof kChars)], attr);
    }
}

static void RoundTrip(bool pipe, uint8_t clearAttr)
{
  TArtCanvas canvas;
  FillRandomly(canvas, clearAttr);
  std::string path = "/tmp/brennick-canvas-" + std::to_string(getpid()) + ".ans";
  std::ofstream(path, std::ios::binary) << EncodeArt(canvas, pipe);
  ConsoleTestBegin(80, 25);
  ResetAnsiModule();
  TextAttribute = clearAttr;
  ClearScreen();
  ShowAnsi(path);
  int wrong = 0;
  for (int y = 1; y <= 25; y++)
    for (int x = 1; x <= 80; x++) {
      TShownCell want{false, ' ', clearAttr};
      if (x <= kArtCols && y <= kArtRows)
        want = ShownCell(canvas, x - 1, y - 1);
      if (!SameLook(ScreenCopyChar(x, y), ScreenCopyAttr(x, y), want.Ch, want.Attr) && wrong++ < 3)
        ADD_FAILURE() << (pipe ? "pipe" : "ansi") << " at " << x << "," << y << ": "
                      << int(ScreenCopyChar(x, y)) << "/" << std::hex << int(ScreenCopyAttr(x, y))
                      << " for " << std::dec << int(want.Ch) << "/" << std::hex << int(want.Attr);
    }
  EXPECT_EQ(TextAttribute, 7);
  ConsoleTestEnd();
  remove(path.c_str());
}

TEST(Canvas, EveryCellComesBackThroughTheRenderer)
{
  for (int round = 0; round < 20; round++) {
    RoundTrip(false, 0x07);
    RoundTrip(true, 0x07);
    RoundTrip(round % 2 ? true : false, 0x17);
  }
}

TEST(Canvas, LooksThatAreTheSame)
{
  // A blank shows only its background, a full block only its foreground,
  // half blocks may be written the other way round.
  EXPECT_TRUE(SameLook(' ', 0x1F, ' ', 0x14));
  EXPECT_FALSE(SameLook(' ', 0x1F, ' ', 0x2F));
  EXPECT_TRUE(SameLook(219, 0x4C, 219, 0x0C));
  EXPECT_TRUE(SameLook(219, 0x44, ' ', 0x40));
  EXPECT_TRUE(SameLook(223, 0x14, 220, 0x41));
  EXPECT_FALSE(SameLook(223, 0x14, 220, 0x14));
  EXPECT_TRUE(SameLook(221, 0x25, 222, 0x52));
  EXPECT_FALSE(SameLook('A', 0x07, 'A', 0x17));
}

// Two bright colours cannot share a cell; a canvas that settles clashes
// lets the upper one fill it.
TEST(Canvas, BrightClashes)
{
  TArtCanvas canvas;
  ClearCanvas(canvas, 0x07);
  SetPixel(canvas, 3, 0, 14);
  SetPixel(canvas, 3, 1, 12);
  SetPixel(canvas, 4, 0, 14);
  SetPixel(canvas, 4, 1, 4);
  EXPECT_EQ(ColourConflicts(canvas), 1);
  canvas.SettleClashes = true;
  TShownCell cell = ShownCell(canvas, 3, 0);
  EXPECT_EQ(cell.Ch, 219);
  EXPECT_EQ(cell.Attr & 15, 14);
  cell = ShownCell(canvas, 4, 0);
  EXPECT_EQ(cell.Ch, 223);
  EXPECT_EQ(cell.Attr, 0x4E);
}
