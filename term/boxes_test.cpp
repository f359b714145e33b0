/*
 * Checks the frames, the toggle, the clipped writes and the screen copies on the memory terminal,
 * by reading ScreenCopy back. The frame tests draw, then hand ExpectScreen a model (WindowCell or
 * PanelCell) that works out each cell from its position alone, so stray cells outside the frame
 * fail too. The save and restore tests start from a screen painted by FillScreen or by the drawing
 * functions. The fixture gives each test its own console session, cleared to blanks on 7.
 */
#include "term/boxes.h"

#include <gtest/gtest.h>

#include <string>

#include "base/random.h"
#include "term/console.h"

namespace {

class Boxes : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // ClearScreen fills the cells with the current TextAttribute, so the attribute has to be 7
    // first for the screen to match kBlank.
    ConsoleTestBegin();
    TextAttribute = 7;
    ClearScreen();
  }
  void TearDown() override { ConsoleTestEnd(); }
};

// Compares every cell of the screen with what want gives for it.
template <typename F>
void ExpectScreen(F want)
{
  // Counts every wrong cell but reports only the first ten, so a shifted frame does not flood the
  // log with up to 2000 failures.
  int wrong = 0;
  for (int y = 1; y <= 25; y++)
    for (int x = 1; x <= 80; x++) {
      TCharInfo w = want(x, y);
      if (ScreenCopyChar(x, y) != w.Ch || ScreenCopyAttr(x, y) != w.Attr) {
        if (++wrong <= 10)
          ADD_FAILURE() << "cell (" << x << ", " << y << ") is " << int(ScreenCopyChar(x, y)) << "/"
                        << int(ScreenCopyAttr(x, y)) << ", want " << int(w.Ch) << "/"
                        << int(w.Attr);
      }
    }
}

const TCharInfo kBlank{' ', 7};

// The model of DrawWindow. The top and bottom rows are decided first because they own the corners;
// the title row then differs from the body only in its attributes.
TCharInfo WindowCell(int x, int y, int x1, int y1, int x2, int y2, int backdrop)
{
  if (x < x1 || x > x2 || y < y1 || y > y2)
    return kBlank;
  if (y == y1)
    return {kLowerHalf, static_cast<uint8_t>(backdrop * 16 + 15)};
  if (y == y2)
    return {kUpperHalf, static_cast<uint8_t>(backdrop * 16 + 8)};
  bool title = y == y1 + 1;
  if (x == x1)
    return {kLeftHalf, static_cast<uint8_t>(title ? 0x1F : 0x7F)};
  if (x == x2)
    return {kRightHalf, static_cast<uint8_t>(title ? 0x18 : 0x78)};
  // The title's blanks expect 0x18, not 0x1F, because DrawWindow writes them just after the right
  // edge without changing the attribute.
  return {' ', static_cast<uint8_t>(title ? 0x18 : 0x70)};
}

TEST_F(Boxes, DrawWindowCellByCell)
{
  for (int backdrop : {0, 1}) {
    SCOPED_TRACE(backdrop);
    TextAttribute = 7;
    ClearScreen();
    // An attribute the window uses nowhere, so a cell drawn without setting its own colour would
    // show up.
    TextAttribute = 0x4E;
    DrawWindow(30, 6, 50, 11, backdrop);
    EXPECT_EQ(TextAttribute, 7);
    ExpectScreen([&](int x, int y) { return WindowCell(x, y, 30, 6, 50, 11, backdrop); });
  }
}

TCharInfo PanelCell(int x, int y, int x1, int y1, int x2, int y2)
{
  if (x < x1 || x > x2 || y < y1 || y > y2)
    return kBlank;
  // Drawn in this order, later ones on top: top edge, left, bottom, right,
  // body, the two corners.
  TCharInfo c = kBlank;
  // The top edge stops one short of x2, as DrawPanel writes x2 - x1 characters there.
  if (y == y1 && x < x2)
    c = {kUpperHalf, 0x7F};
  if (x == x1 && y < y2)
    c = {kFullBlock, 0x7F};
  if (y == y2)
    c = {kLowerHalf, 0x78};
  if (x == x2 && y > y1)
    c = {kFullBlock, 0x78};
  if (x > x1 && x < x2 && y > y1 && y < y2)
    c = {' ', 0x70};
  // The corners come last because the bottom edge has already claimed (x1, y2), and on a one-row
  // panel (x2, y1) as well.
  if (x == x2 && y == y1)
    c = {kLowerHalf, 0x78};
  if (x == x1 && y == y2)
    c = {kUpperHalf, 0x7F};
  return c;
}

TEST_F(Boxes, DrawPanelCellByCell)
{
  DrawPanel(5, 3, 75, 20);
  EXPECT_EQ(TextAttribute, 0x70);
  EXPECT_EQ(ScreenCopyChar(5, 3), kFullBlock);
  EXPECT_EQ(ScreenCopyAttr(5, 3), 0x7F);
  EXPECT_EQ(ScreenCopyChar(75, 20), kFullBlock);
  EXPECT_EQ(ScreenCopyAttr(75, 20), 0x78);
  ExpectScreen([](int x, int y) { return PanelCell(x, y, 5, 3, 75, 20); });
}

TEST_F(Boxes, APanelOpensFromOneLine)
{
  // The menu opens its panel as rows 7-7, 7-12, 7-16.
  for (int bottom : {7, 12, 16}) {
    SCOPED_TRACE(bottom);
    // Each size is drawn over the one before with no clear between, so the check also proves that
    // the old bottom edge is painted over.
    DrawPanel(20, 7, 60, bottom);
    ExpectScreen([&](int x, int y) { return PanelCell(x, y, 20, 7, 60, bottom); });
  }
  TextAttribute = 7;
  ClearScreen();
  // With y1 equal to y2 the bottom edge replaces the top one: the left cell alone is an upper half
  // block, the rest are lower halves.
  DrawPanel(20, 7, 60, 7);
  EXPECT_EQ(ScreenCopyChar(20, 7), kUpperHalf);
  EXPECT_EQ(ScreenCopyChar(21, 7), kLowerHalf);
  EXPECT_EQ(ScreenCopyChar(60, 7), kLowerHalf);
}

struct TAskCase {
  const char* Keys;
  bool Default;
  bool Result;
  const char* Shown;
};

TEST_F(Boxes, AskYesNoTogglesWithLeftAndRight)
{
  // Either arrow flips the choice whatever its direction, so three arrows from Yes end on No. The
  // last case sends Left in its other common form, ESC O D.
  const TAskCase cases[] = {
      {"\r", true, true, "Yes"},
      {" ", false, false, "No "},
      {"\x1b[D\r", true, false, "No "},
      {"\x1b[C\x1b[D\x1b[C ", true, false, "No "},
      {"yYnN\x1b[A\x1b[B\r", true, true, "Yes"},  // letters and Up/Down do nothing
      {"\x1bOD\r", true, false, "No "},
  };
  for (const TAskCase& c : cases) {
    SCOPED_TRACE(c.Keys);
    TextAttribute = 0x0C;
    ConsoleTestKeys(c.Keys);
    WriteText("No No No");  // the word overwrites what stood there
    EXPECT_EQ(AskYesNo(10, 12, 0x1E, c.Default), c.Result);
    std::string shown;
    // Three cells are read because both words are three wide, which also puts the cursor at column
    // 13.
    for (int x = 10; x < 13; x++) {
      shown += static_cast<char>(ScreenCopyChar(x, 12));
      EXPECT_EQ(ScreenCopyAttr(x, 12), 0x1E);
    }
    EXPECT_EQ(shown, c.Shown);
    EXPECT_EQ(CursorColumn(), 13);
    EXPECT_EQ(CursorRow(), 12);
    EXPECT_EQ(TextAttribute, 0x0C);
  }
}

TEST_F(Boxes, AskYesNoEscapeDoesNothing)
{
  ConsoleTestKeys("\x1b");
  ConsoleTestKeys("\r");
  // Escape matches none of the keys the loop acts on, so the word is drawn again and Enter returns
  // the untouched default.
  EXPECT_TRUE(AskYesNo(1, 1, 7, true));
}

TEST_F(Boxes, PutTextAtKeepsCursorAndAttribute)
{
  MoveCursor(3, 4);
  TextAttribute = 0x2A;
  // Ten digits from column 75 are cut to six, 0 to 5, in columns 75 to 80; in row 25 only 0 to 4
  // remain, ending at column 79.
  for (int y : {1, 24, 25})
    PutTextAt("0123456789", 75, y, 0x1F);
  EXPECT_EQ(CursorColumn(), 3);
  EXPECT_EQ(CursorRow(), 4);
  EXPECT_EQ(TextAttribute, 0x2A);
  EXPECT_EQ(ScreenCopyChar(75, 1), '0');
  EXPECT_EQ(ScreenCopyChar(80, 1), '5');
  EXPECT_EQ(ScreenCopyChar(1, 2), ' ');  // nothing wrapped
  EXPECT_EQ(ScreenCopyChar(80, 24), '5');
  EXPECT_EQ(ScreenCopyChar(79, 25), '4');
  EXPECT_EQ(ScreenCopyChar(80, 25), ' ');  // never the bottom-right cell
  EXPECT_EQ(ScreenCopyAttr(80, 25), 7);
  EXPECT_EQ(ScreenCopyChar(1, 1), ' ');  // the screen did not scroll
  EXPECT_EQ(ScreenCopyAttr(79, 25), 0x1F);

  PutTextAt("x", 0, 5, 0x1F);
  PutTextAt("x", 81, 5, 0x1F);
  PutTextAt("x", 5, 0, 0x1F);
  PutTextAt("x", 5, 26, 0x1F);
  // Inside the screen, unlike the four calls before it, yet the cut for row 25 leaves an empty
  // string.
  PutTextAt("x", 80, 25, 0x1F);
  EXPECT_EQ(ScreenCopyChar(80, 25), ' ');
  EXPECT_EQ(ScreenCopyChar(5, 5), ' ');

  // A lands in column 1, the escape byte in 2, "[2J" in 3 to 5 and byte 127 in 6; both control
  // bytes must show as question marks.
  PutTextAt("A\x1b[2J\x7f", 1, 10, 0x0E);
  EXPECT_EQ(ScreenCopyChar(2, 10), '?');
  EXPECT_EQ(ScreenCopyChar(6, 10), '?');
  EXPECT_EQ(ScreenCopyChar(75, 1), '0');  // not cleared
}

TEST_F(Boxes, PutTextAtWidensANarrowWindowForTheWrite)
{
  SetWindow(10, 5, 40, 15);
  MoveCursor(2, 3);
  // Screen cell (1, 1) lies outside the window; taken relative to it, the text would start at (10,
  // 5).
  PutTextAt("corner", 1, 1, 0x1F);
  EXPECT_EQ(ScreenCopyChar(1, 1), 'c');
  EXPECT_EQ(WindowLeft(), 10);
  EXPECT_EQ(WindowTop(), 5);
  EXPECT_EQ(WindowRight(), 40);
  EXPECT_EQ(WindowBottom(), 15);
  EXPECT_EQ(CursorColumn(), 2);
  EXPECT_EQ(CursorRow(), 3);
  SetWindow(1, 1, 80, 25);
}

TEST_F(Boxes, ScreenReadsOutsideTheScreenAreBlank)
{
  // Any attribute but 7 tells a real cell from the fallback for positions outside the screen.
  TextAttribute = 0x4F;
  ClearScreen();
  EXPECT_EQ(ScreenCharAt(0, 5), ' ');
  EXPECT_EQ(ScreenAttrAt(81, 1), 7);
  EXPECT_EQ(ScreenAttrAt(1, 26), 7);
  EXPECT_EQ(ScreenAttrAt(1, 1), 0x4F);
}

// A busy screen of every printable byte in many colours.
void FillScreen()
{
  // A fixed seed paints the same screen on every run, so a failure can be repeated.
  Randomize(437);
  for (int y = 1; y <= 25; y++) {
    MoveCursor(1, y);
    // Row 25 stops at column 79 because RestoreScreen never writes the bottom-right cell.
    for (int x = 1; x <= (y == 25 ? 79 : 80); x++) {
      int ch;
      do
        ch = 32 + Random(224);
      while (ch == 127);
      TextAttribute = static_cast<uint8_t>(Random(256));
      WriteChar(static_cast<char>(ch));
    }
  }
}

TEST_F(Boxes, SaveAndRestorePutBackEveryCell)
{
  FillScreen();
  TScreenBuf image;
  SaveScreen(image);
  for (int y = 1; y <= 25; y++)
    for (int x = 1; x <= 80; x++) {
      ASSERT_EQ(image.Cell[y - 1][x - 1].Ch, ScreenCopyChar(x, y));
      ASSERT_EQ(image.Cell[y - 1][x - 1].Attr, ScreenCopyAttr(x, y));
    }
  // The byte layout of a saved screen: (r - 1) * 160 + (c - 1) * 2.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&image);
  // Column 31 of row 7 is at 6 * 160 + 30 * 2 = 1020, its attribute at 1021.
  EXPECT_EQ(bytes[(7 - 1) * 160 + (31 - 1) * 2], ScreenCopyChar(31, 7));
  EXPECT_EQ(bytes[(7 - 1) * 160 + (31 - 1) * 2 + 1], ScreenCopyAttr(31, 7));

  // Clearing to another colour makes a cell that the restore missed stand out.
  TextAttribute = 0x1F;
  ClearScreen();
  MoveCursor(12, 13);
  TextAttribute = 0x2C;
  RestoreScreen(image);
  EXPECT_EQ(CursorColumn(), 12);
  EXPECT_EQ(CursorRow(), 13);
  EXPECT_EQ(TextAttribute, 0x2C);
  ExpectScreen([&](int x, int y) {
    if (x == 80 && y == 25)
      return TCharInfo{' ', 0x1F};  // left as the clear made it
    return image.Cell[y - 1][x - 1];
  });
}

// Bytes on the wire for one SaveScreen, ClearScreen, RestoreScreen.
size_t SaveClearRestoreBytes()
{
  TScreenBuf image;
  // Sends and discards whatever earlier drawing left, so the count covers only the three steps
  // below.
  FlushConsole();
  ConsoleTestTakeOutput();
  SaveScreen(image);
  TextAttribute = 7;
  ClearScreen();
  RestoreScreen(image);
  FlushConsole();
  return ConsoleTestTakeOutput().size();
}

TEST_F(Boxes, RestoreCostsAboutAByteACellOnTheWire)
{
  // A screen as the game draws them: colour in runs, a panel, a window.
  TextAttribute = 0x17;
  ClearScreen();
  DrawPanel(5, 3, 75, 20);
  for (int y = 5; y <= 18; y += 2)
    PutTextAt("Jacks Or Better ........ 1   Two Pair ..... 2", 10, y, 0x70 + y % 8);
  // Backdrop 7 is the panel's own light grey, so the window's frame blends into it.
  DrawWindow(30, 6, 50, 11, 7);
  size_t typical = SaveClearRestoreBytes();
  // The worst case: a new colour in every cell.
  FillScreen();
  size_t busy = SaveClearRestoreBytes();
  std::printf(
      "save + clear + restore: %zu bytes on the wire for a game screen, %zu for random colours\n",
      typical, busy);
  // 3000 bytes for 2000 cells, clear included.
  EXPECT_LT(typical, 2000u * 3 / 2);
  // Each cell's own colour change costs bytes; a cursor move a cell on top
  // of that would pass this.
  EXPECT_LT(busy, 2000u * 14);
}

}  // namespace
