/*
 * Draws half-block frames through the console layer, runs the Yes/No toggle, and copies the screen
 * out and back. The frame functions change the shared TextAttribute and cursor as they go and
 * paint over their own earlier cells, so the order of their steps decides what shows. SaveScreen
 * reads through the bounds-checked ScreenCharAt and ScreenAttrAt, and RestoreScreen writes back
 * through PutTextAt, which clips the text and keeps the caller's console state.
 */
#include "term/boxes.h"

#include "base/strutil.h"
#include "term/console.h"
#include "term/pipe.h"

static void WriteRepeated(uint8_t ch, int n)
{
  WriteText(RepeatChar(static_cast<char>(ch), n));
}

void DrawWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t backdrop)
{
  const int width = x2 - x1 + 1;
  const int inner = x2 - x1 - 1;
  // The lower half block leaves the cell's top half in the background colour: backdrop 1 gives
  // 0x1F, white below blue.
  TextAttribute = static_cast<uint8_t>(backdrop * 16 + 15);
  MoveCursor(x1, y1);
  WriteRepeated(kLowerHalf, width);
  TextAttribute = 0x7F;
  for (int y = y1 + 1; y <= y2 - 1; y++) {
    MoveCursor(x1, y);
    WriteRepeated(kLeftHalf, 1);
  }
  TextAttribute = static_cast<uint8_t>(backdrop * 16 + 8);
  MoveCursor(x1, y2);
  WriteRepeated(kUpperHalf, width);
  TextAttribute = 0x78;
  for (int y = y1 + 1; y <= y2 - 1; y++) {
    MoveCursor(x2, y);
    WriteRepeated(kRightHalf, 1);
  }
  TextAttribute = 0x70;
  for (int y = y1 + 1; y <= y2 - 1; y++) {
    MoveCursor(x1 + 1, y);
    WriteRepeated(' ', inner);
  }
  // The title row: blue between the frame's halves.
  TextAttribute = 0x1F;
  MoveCursor(x1, y1 + 1);
  WriteRepeated(kLeftHalf, 1);
  TextAttribute = 0x18;
  MoveCursor(x2, y1 + 1);
  WriteRepeated(kRightHalf, 1);
  MoveCursor(x1 + 1, y1 + 1);
  // Still under 0x18 from the right edge; on blanks only the blue background shows.
  WriteRepeated(' ', inner);
  TextAttribute = 7;
}

void DrawPanel(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2)
{
  TextAttribute = 0x7F;
  MoveCursor(x1, y1);
  WriteRepeated(kUpperHalf, x2 - x1);
  for (int y = y1; y <= y2 - 1; y++) {
    MoveCursor(x1, y);
    WriteRepeated(kFullBlock, 1);
  }
  TextAttribute = 0x78;
  MoveCursor(x1, y2);
  // Spans both bottom corners. On a one-row panel it also covers the top edge, and the last
  // WriteAt then puts the upper half block back at the left.
  WriteRepeated(kLowerHalf, x2 - x1 + 1);
  for (int y = y1 + 1; y <= y2; y++) {
    MoveCursor(x2, y);
    WriteRepeated(kFullBlock, 1);
  }
  TextAttribute = 0x70;
  for (int y = y1 + 1; y <= y2 - 1; y++) {
    MoveCursor(x1 + 1, y);
    WriteRepeated(' ', x2 - x1 - 1);
  }
  WriteAt(x2, y1, 0x78, std::string(1, static_cast<char>(kLowerHalf)));
  WriteAt(x1, y2, 0x7F, std::string(1, static_cast<char>(kUpperHalf)));
}

bool AskYesNo(uint8_t x, uint8_t y, uint8_t attr, bool def)
{
  MoveCursor(x, y);
  bool choice = def;
  for (;;) {
    // The blank in "No " wipes the s of an earlier "Yes".
    WriteAt(x, y, attr, choice ? "Yes" : "No ");
    bool extended;
    int key = ReadKey(extended);
    // Scan codes 75 and 77 are also the letters K and M, so only the extended flag tells an arrow
    // from typing.
    if (extended) {
      if (key == kKeyLeft || key == kKeyRight)
        choice = !choice;
    } else if (key == kKeyEnter || key == kKeySpace) {
      return choice;
    }
  }
}

char ScreenCharAt(int x, int y)
{
  if (x < 1 || x > kScreenCols || y < 1 || y > kScreenRows)
    return ' ';
  return static_cast<char>(ScreenCopyChar(x, y));
}

uint8_t ScreenAttrAt(int x, int y)
{
  if (x < 1 || x > kScreenCols || y < 1 || y > kScreenRows)
    return 7;
  return ScreenCopyAttr(x, y);
}

void SaveScreen(TScreenBuf& image)
{
  for (int y = 1; y <= kScreenRows; y++)
    for (int x = 1; x <= kScreenCols; x++)
      image.Cell[y - 1][x - 1] =
          TCharInfo{static_cast<uint8_t>(ScreenCharAt(x, y)), ScreenAttrAt(x, y)};
}

void PutTextAt(const std::string& text, uint8_t x, uint8_t y, uint8_t attr)
{
  if (x < 1 || x > kScreenCols || y < 1 || y > kScreenRows)
    return;
  std::string s = SafeText(CutText(text, kScreenCols + 1 - x));
  uint8_t saved = TextAttribute;
  int left = WindowLeft(), top = WindowTop(), right = WindowRight(), bottom = WindowBottom();
  // The cursor is relative to the window, so it is read before the window is widened and set again
  // only after the window is back.
  int column = CursorColumn(), row = CursorRow();
  bool narrowed = left > 1 || top > 1 || right < kScreenCols || bottom < kScreenRows;
  if (narrowed)
    SetWindow(1, 1, kScreenCols, kScreenRows);
  MoveCursor(x, y);
  TextAttribute = attr;
  // Writing the bottom-right cell would scroll the screen on many terminals.
  if (y == kScreenRows)
    s = CutText(s, kScreenCols - x);
  WriteText(s);
  TextAttribute = saved;
  if (narrowed)
    SetWindow(left, top, right, bottom);
  MoveCursor(column, row);
}

void RestoreScreen(const TScreenBuf& image)
{
  for (int y = 1; y <= kScreenRows; y++)
    for (int x = 1; x <= kScreenCols; x++) {
      const TCharInfo& cell = image.Cell[y - 1][x - 1];
      // For cell (80, 25) PutTextAt cuts the text to nothing, so that cell keeps what it shows
      // now.
      PutTextAt(std::string(1, static_cast<char>(cell.Ch)), x, y, cell.Attr);
    }
}
