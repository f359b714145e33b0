/*
 * Works on screens held as plain values, so that one taken from the console can be compared with
 * another cell by cell. A screen is a row-by-row array of character and attribute, with a cursor
 * and a pen. Positions in it count from 0, while the console's own calls and the reported
 * differences count from 1.
 */
#include "tests/kit/screen.h"

#include <cstdio>

#include "term/console.h"

static const TCell kBlank = {' ', 7};

void BlankScreen(TScreen& screen, int cols, int rows)
{
  screen.Cols = cols;
  screen.Rows = rows;
  screen.Cells.assign(static_cast<size_t>(cols) * rows, kBlank);
  screen.CursorX = 0;
  screen.CursorY = 0;
  screen.Pen = 7;
}

const TCell& CellOf(const TScreen& screen, int x, int y)
{
  // Rows lie one after another: with 80 columns, x 2 and y 1 is cell 82. The position is not
  // checked, so it must be on the screen.
  return screen.Cells[static_cast<size_t>(y) * screen.Cols + x];
}

TCell& CellOf(TScreen& screen, int x, int y)
{
  return screen.Cells[static_cast<size_t>(y) * screen.Cols + x];
}

bool SameCell(TCell a, TCell b)
{
  return a.Char == b.Char && a.Attr == b.Attr;
}

bool ScreenCleared(const TScreen& screen)
{
  for (const TCell& c : screen.Cells)
    if (!SameCell(c, kBlank))
      return false;
  return true;
}

bool ScreenWithoutText(const TScreen& screen)
{
  for (const TCell& c : screen.Cells)
    if (c.Char != ' ')
      return false;
  return true;
}

TScreen ConsoleScreen()
{
  TScreen s;
  BlankScreen(s, ScreenWidth(), ScreenHeight());
  for (int y = 0; y < s.Rows; y++)
    for (int x = 0; x < s.Cols; x++)
      CellOf(s, x, y) = TCell{ScreenCopyChar(x + 1, y + 1), ScreenCopyAttr(x + 1, y + 1)};
  // Window and cursor both count from 1, so 2 comes off: window left 1 and column 1 give 0.
  s.CursorX = WindowLeft() + CursorColumn() - 2;
  s.CursorY = WindowTop() + CursorRow() - 2;
  s.Pen = TextAttribute;
  return s;
}

std::string ScreenRowText(const TScreen& screen, int y)
{
  std::string row;
  for (int x = 0; x < screen.Cols; x++)
    row += static_cast<char>(CellOf(screen, x, y).Char);
  return row;
}

std::string ScreenRowsText(const TScreen& screen)
{
  std::string text;
  for (int y = 0; y < screen.Rows; y++)
    text += ScreenRowText(screen, y) + "\n";
  return text;
}

std::string Cp437AsUtf8(const std::string& text)
{
  std::string out;
  for (char c : text)
    out +=
        static_cast<uint8_t>(c) < 0x80 ? std::string(1, c) : Cp437ToUtf8(static_cast<uint8_t>(c));
  return out;
}

std::string ScreenDifferences(const TScreen& want, const TScreen& got)
{
  if (want.Cols != got.Cols || want.Rows != got.Rows)
    return "sizes differ: want " + std::to_string(want.Cols) + "x" + std::to_string(want.Rows) +
           ", got " + std::to_string(got.Cols) + "x" + std::to_string(got.Rows) + "\n";
  std::string d;
  int n = 0;
  for (int y = 0; y < want.Rows; y++)
    for (int x = 0; x < want.Cols; x++) {
      TCell w = CellOf(want, x, y), g = CellOf(got, x, y);
      uint8_t wa = w.Attr, ga = g.Attr;
      // A space shows no foreground, so only the high four bits are compared: 17 and 1F in hex
      // both become 10 and match.
      if (w.Char == ' ' && g.Char == ' ') {
        wa &= 0xF0;
        ga &= 0xF0;
      }
      if (w.Char != g.Char || wa != ga) {
        // Counts beyond 12 as well, since the last line reports how many were left out.
        if (n++ < 12) {
          char line[80];
          snprintf(line, sizeof line, "(%d,%d) want %02X/%02X got %02X/%02X\n", x + 1, y + 1,
                   w.Char, w.Attr, g.Char, g.Attr);
          d += line;
        }
      }
    }
  if (n > 12)
    d += std::to_string(n - 12) + " more\n";
  return d;
}
