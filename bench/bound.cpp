#include "bench/bound.h"

#include <algorithm>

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
  return screen.Cells[static_cast<size_t>(y) * screen.Cols + x];
}

static bool IsBlank(uint8_t ch)
{
  return ch == ' ';
}

static int Background(uint8_t attr)
{
  return (attr >> 4) & 7;
}

bool LooksAlike(TCell a, TCell b)
{
  if (IsBlank(a.Char) && IsBlank(b.Char))
    return Background(a.Attr) == Background(b.Attr);
  return a.Char == b.Char && a.Attr == b.Attr;
}

int GlyphBytes(uint8_t ch, bool utf8)
{
  return utf8 ? static_cast<int>(Cp437ToUtf8(ch).size()) : 1;
}

static int Digits(int n)
{
  int d = 1;
  while (n >= 10) {
    n /= 10;
    d++;
  }
  return d;
}

// "\e[" parameters final: a count of 1 may be left out.
static int CountedLength(int n)
{
  return n == 1 ? 3 : 3 + Digits(n);
}

int ColourCost(uint8_t from, uint8_t to)
{
  if (from == to)
    return 0;
  // From the reset: "\e[m" alone, or "\e[0;...m" with what differs from 7.
  int reset = 1;  // the "0"
  if (to & 0x08)
    reset += 2;
  if (to & 0x80)
    reset += 2;
  if ((to & 7) != 7)
    reset += 3;
  if (Background(to) != 0)
    reset += 3;
  int best = reset == 1 ? 3 : 3 + reset;
  // A step from the current colour works only when nothing is switched off.
  bool dropsBright = (from & 0x08) && !(to & 0x08);
  bool dropsBlink = (from & 0x80) && !(to & 0x80);
  if (!dropsBright && !dropsBlink) {
    int step = 0;
    auto add = [&](int len) { step += step ? len + 1 : len; };
    if ((to & 0x08) && !(from & 0x08))
      add(1);
    if ((to & 0x80) && !(from & 0x80))
      add(1);
    if ((to & 7) != (from & 7))
      add(2);
    if (Background(to) != Background(from))
      add(2);
    best = std::min(best, 3 + step);
  }
  return best;
}

// Bytes to write cells from..to-1 of row y again, or -1 when some of them
// would not come out right in the pen.
static int ResendCost(const TScreen& now, int from, int to, int y, uint8_t pen, bool utf8)
{
  int cost = 0;
  for (int x = from; x < to; x++) {
    TCell c = CellOf(now, x, y);
    if (!LooksAlike(c, TCell{c.Char, pen}))
      return -1;
    cost += GlyphBytes(c.Char, utf8);
  }
  return cost;
}

static int HorizontalCost(const TScreen& now, int fx, int tx, int y, uint8_t pen, bool utf8)
{
  if (tx == fx)
    return 0;
  if (tx == 0)
    return 1;  // \r
  int best;
  if (tx > fx) {
    best = CountedLength(tx - fx);
    int resend = ResendCost(now, fx, tx, y, pen, utf8);
    if (resend >= 0)
      best = std::min(best, resend);
  } else {
    best = std::min(CountedLength(fx - tx), fx - tx);  // \e[nD or backspaces
    int resend = ResendCost(now, 0, tx, y, pen, utf8);
    if (resend >= 0)
      best = std::min(best, 1 + resend);
  }
  best = std::min(best, 1 + CountedLength(tx));  // \r then \e[nC
  return best;
}

static int PositionLength(int tx, int ty)
{
  if (tx == 0 && ty == 0)
    return 3;  // \e[H
  if (tx == 0)
    return 3 + Digits(ty + 1);
  return 4 + Digits(ty + 1) + Digits(tx + 1);
}

int MoveCost(const TScreen& now, int fx, int fy, int tx, int ty, uint8_t pen, bool utf8)
{
  if (fx == tx && fy == ty)
    return 0;
  int vertical = 0;
  if (ty > fy)
    vertical = CountedLength(ty - fy);
  else if (ty < fy)
    vertical = CountedLength(fy - ty);
  int best = std::min(vertical + HorizontalCost(now, fx, tx, ty, pen, utf8), PositionLength(tx, ty));
  // Line feeds only to the start of a row: a BBS may send a line feed on as
  // CR LF, so the door sends one only where that makes no difference.
  if (ty > fy && tx == 0)
    best = std::min(best, (fx == 0 ? 0 : 1) + ty - fy);
  return best;
}

// From the spot after a character in the last column: the next character
// goes to the start of the next row by itself; anything else starts with \r
// or a full position.
static int MoveAfterWrap(const TScreen& now, int fy, int tx, int ty, uint8_t pen, bool utf8,
                         bool glyphFollows)
{
  if (glyphFollows && tx == 0 && ty == fy + 1)
    return 0;
  return std::min(PositionLength(tx, ty), 1 + MoveCost(now, 0, fy, tx, ty, pen, utf8));
}

int64_t LowerBound(const TScreen& before, const TScreen& after, bool utf8)
{
  int64_t cost = 0;
  int cx = std::min(before.CursorX, before.Cols - 1);
  int cy = std::min(before.CursorY, before.Rows - 1);
  bool wrapped = false;
  uint8_t pen = before.Pen;
  for (int y = 0; y < after.Rows; y++) {
    for (int x = 0; x < after.Cols; x++) {
      TCell want = CellOf(after, x, y);
      if (y < before.Rows && x < before.Cols) {
        TCell had = CellOf(before, x, y);
        // A PC-style terminal draws the cursor in its cell's foreground.
        bool underCursor = x == after.CursorX && y == after.CursorY;
        if (underCursor ? had.Char == want.Char && had.Attr == want.Attr : LooksAlike(had, want))
          continue;
      }
      cost += wrapped ? MoveAfterWrap(after, cy, x, y, pen, utf8, true)
                      : MoveCost(after, cx, cy, x, y, pen, utf8);
      bool underCursor = x == after.CursorX && y == after.CursorY;
      if (underCursor ? pen != want.Attr : !LooksAlike(want, TCell{want.Char, pen})) {
        // A blank needs only its background.
        uint8_t attr = IsBlank(want.Char) && !underCursor ? static_cast<uint8_t>((pen & 0x8F) | (want.Attr & 0x70))
                                                          : want.Attr;
        cost += ColourCost(pen, attr);
        pen = attr;
      }
      cost += GlyphBytes(want.Char, utf8);
      wrapped = x == after.Cols - 1;
      cx = wrapped ? x : x + 1;
      cy = y;
    }
  }
  int tx = after.CursorX;
  int ty = after.CursorY;
  if (wrapped)
    cost += tx == cx && ty == cy ? 0 : MoveAfterWrap(after, cy, tx, ty, pen, utf8, false);
  else
    cost += MoveCost(after, cx, cy, tx, ty, pen, utf8);
  return cost;
}
