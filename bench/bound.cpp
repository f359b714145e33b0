#include "bench/bound.h"

#include <algorithm>

#include "term/console.h"

static bool IsBlank(uint8_t ch)
{
  return ch == ' ';
}

static int Background(uint8_t attr)
{
  return (attr >> 4) & 7;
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
    if (c.Attr != pen)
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
  int best =
      std::min(vertical + HorizontalCost(now, fx, tx, ty, pen, utf8), PositionLength(tx, ty));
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

// Where the terminal stands while a frame is sent.
struct TPenState {
  int X, Y;
  bool Wrapped;  // after a character in the last column
  uint8_t Pen;
};

static bool Changed(const TScreen& before, const TScreen& after, int x, int y)
{
  if (y >= before.Rows || x >= before.Cols)
    return true;
  return !SameCell(CellOf(before, x, y), CellOf(after, x, y));
}

static int64_t MoveTo(const TScreen& after, TPenState& st, int x, int y, bool utf8,
                      bool glyphFollows)
{
  int64_t cost = st.Wrapped ? (st.X == x && st.Y == y && !glyphFollows
                                   ? 0
                                   : MoveAfterWrap(after, st.Y, x, y, st.Pen, utf8, glyphFollows))
                            : MoveCost(after, st.X, st.Y, x, y, st.Pen, utf8);
  st.X = x;
  st.Y = y;
  st.Wrapped = false;
  return cost;
}

// The changed cells of row y in columns from..to-1, one by one.
static int64_t CellsOfRow(const TScreen& before, const TScreen& after, int y, int from, int to,
                          TPenState& st, bool utf8)
{
  int64_t cost = 0;
  for (int x = from; x < to; x++) {
    if (!Changed(before, after, x, y))
      continue;
    TCell want = CellOf(after, x, y);
    cost += MoveTo(after, st, x, y, utf8, true);
    cost += ColourCost(st.Pen, want.Attr);
    st.Pen = want.Attr;
    cost += GlyphBytes(want.Char, utf8);
    st.Wrapped = x == after.Cols - 1;
    st.X = st.Wrapped ? x : x + 1;
  }
  return cost;
}

// Where the blanks in one colour that end row y begin (Cols if the row ends
// in something else): only from there can \e[K serve.
static int BlankTail(const TScreen& after, int y)
{
  uint8_t attr = CellOf(after, after.Cols - 1, y).Attr;
  int x = after.Cols;
  while (x > 0 && SameCell(CellOf(after, x - 1, y), TCell{' ', attr}))
    x--;
  return x;
}

// The row from column x on blanked with one \e[K; x lies in the row's blank
// tail.
static int64_t EraseOfRow(const TScreen& after, int y, int from, TPenState& st, bool utf8)
{
  uint8_t attr = CellOf(after, from, y).Attr;
  int64_t cost = MoveTo(after, st, from, y, utf8, false);
  cost += ColourCost(st.Pen, attr) + 3;
  st.Pen = attr;
  return cost;
}

// The frame sent row by row: changed cells one by one, or the rest of a row
// erased where that is shorter; then the cursor to its place.
static int64_t SendRows(const TScreen& before, const TScreen& after, TPenState st, bool utf8)
{
  int64_t cost = 0;
  for (int y = 0; y < after.Rows; y++) {
    int tail = BlankTail(after, y);
    cost += CellsOfRow(before, after, y, 0, tail, st, utf8);
    for (int x = tail; x < after.Cols; x++) {
      if (!Changed(before, after, x, y))
        continue;
      TPenState byCells = st, byErase = st;
      int64_t cells = CellsOfRow(before, after, y, x, after.Cols, byCells, utf8);
      int64_t erase = EraseOfRow(after, y, x, byErase, utf8);
      if (erase < cells) {
        cost += erase;
        st = byErase;
      } else {
        cost += cells;
        st = byCells;
      }
      break;
    }
  }
  return cost + MoveTo(after, st, after.CursorX, after.CursorY, utf8, false);
}

int64_t LowerBound(const TScreen& before, const TScreen& after, bool utf8)
{
  TPenState st = {std::min(before.CursorX, before.Cols - 1),
                  std::min(before.CursorY, before.Rows - 1), false, before.Pen};
  int64_t best = SendRows(before, after, st, utf8);
  // Or a clear in the commonest blank first (\e[H\e[2J), then the rest.
  int blanks[256] = {0};
  for (const TCell& c : after.Cells)
    if (IsBlank(c.Char))
      blanks[c.Attr]++;
  uint8_t attr = static_cast<uint8_t>(std::max_element(blanks, blanks + 256) - blanks);
  TScreen cleared;
  BlankScreen(cleared, after.Cols, after.Rows);
  for (TCell& c : cleared.Cells)
    c.Attr = attr;
  TPenState home = {0, 0, false, attr};
  best = std::min(best, ColourCost(before.Pen, attr) + 7 + SendRows(cleared, after, home, utf8));
  return best;
}
