// Why no encoder sends less than LowerBound.
//
// Take any byte sequence that turns `before` into `after`. Its operations:
// text (each character at least GlyphBytes), moves (\r, \b and \n one byte,
// every other at least three), colour changes (SGR, at least three), row
// erases (at least three) and screen erases (four). Only text makes a cell
// that is not blank; blanks come from text, an erase, or a scroll (a line
// feed on the bottom row, or text past the bottom-right cell, which moves
// every row up). Each case below counts bytes of distinct operations only.
//
// No screen erase and s scrolls in all (s = 0 included): a cell untouched
// by anything shows before's cell s rows below it; the bottom s rows show
// blanks made in the pen of their scroll ("exposed"). Call a cell changed
// where after differs from that base. Every changed cell that is not
// blank was written by text at least once: one glyph per cell. In a row
// without an erase every changed blank was written too; a row with an
// erase costs three bytes for it, and writing fewer of its blanks can merge
// at most one run per blank left out, so counting only its non-blanks is
// low enough. Take the cells that must be written, M, in reading order,
// and their runs of adjacent cells (the last column runs on to the next
// row's first: text wraps). The cell a run starts at was written with the
// cursor on it: either straight after a write of the cell before it, which
// is not in M (a glyph of its own, at least one byte), or after a move (at
// least one byte), or it was the first write and the cursor started there.
// So every run costs a byte that nothing else counts, but perhaps the one
// that starts where the cursor stood. The
// cursor must end at after's: straight after a write of the cell before
// it, or a write of the cell itself in the last column, or a move (a byte).
// Each colour that a cell of M needs exactly, and each background a blank
// needs (its text, erase or scroll was made in it) that none of those has,
// is set by an SGR of its own, but for the one the pen started in: the
// cheapest such SGR each, less the dearest. The scroll line feeds are
// moves and may be among the run bytes, so they are not counted again.
//
// A screen erase, the last one in background c: four bytes, then as above
// from a screen of c blanks, and c among the colours to set. A screen erase
// with scrolls after it: every cell exposed (its non-blanks written, its
// blanks free), four bytes. Scrolls over the whole screen without one: the
// same from an exposed screen, or the line feeds themselves, one a row.
//
// The least over all the cases is a lower bound; every case's sum only
// leaves out bytes.
#include "bench/bound.h"

#include <algorithm>
#include <vector>

#include "bench/reference.h"
#include "term/console.h"
#include "term/rowplan.h"

namespace {

constexpr uint32_t kExposed = 0xFFFFFFFEu;

// The cheapest SGR that leaves the pen in attr, from any pen.
int CheapestInto(uint8_t attr)
{
  if (attr == 7)
    return 3;                    // \e[m
  return (attr & 0x88) ? 4 : 5;  // \e[1m or \e[5m; \e[3dm or \e[4dm
}

// ... and in some attribute of this background and blink.
int CheapestIntoClass(uint8_t cls)
{
  if (cls == 0)
    return 3;  // \e[m
  return (cls & 0x80) ? 4 : 5;
}

// The fewest bytes of moves alone from (fx, fy) to (tx, ty): every move is
// a byte at least; none of one byte goes up or right, and \n keeps the
// column (text over cells goes right a byte a cell).
int MovesAlone(int fx, int fy, int tx, int ty)
{
  if (fx == tx && fy == ty)
    return 0;
  if (ty < fy)
    return 3;
  if (ty == fy)
    return tx == 0 ? 1 : std::min(std::abs(tx - fx), 3);
  return std::min(ty - fy + (tx == fx ? 0 : 1), 3);
}

// One case: the base each cell shows when nothing writes it (kExposed: a
// blank in some pen), a colour class the case needs set (-1: none),
// whether the cursor may stand at home for nothing, the line feeds that
// scroll, and the cells the first write may land on without a move (-1:
// any).
struct TCase {
  int NeedClass = -1;
  bool HomeFree = false;
  int Scrolls = 0;
  std::vector<int> FirstWrites;
};

int64_t CaseBound(const std::vector<uint32_t>& base, const TScreen& after, int fx, int fy,
                  const TCase& k, bool utf8)
{
  const int needClass = k.NeedClass;
  const int cols = after.Cols, rows = after.Rows;
  std::vector<uint8_t> mustAll(static_cast<size_t>(cols) * rows, 0);  // written or erased
  std::vector<uint8_t> mustText(mustAll.size(), 0);                   // non-blank: written
  bool attrs[256] = {false}, classes[256] = {false};
  if (needClass >= 0)
    classes[needClass] = true;
  for (int i = 0; i < cols * rows; i++) {
    const TCell& c = after.Cells[i];
    bool blank = c.Char == ' ';
    if (base[i] == kExposed) {
      if (blank)
        classes[c.Attr & 0xF0] = true;
      else
        mustAll[i] = mustText[i] = 1;
      continue;
    }
    if (base[i] == CellLook(c))
      continue;
    mustAll[i] = 1;
    mustText[i] = !blank;
    if (blank)
      classes[c.Attr & 0xF0] = true;
    else
      attrs[c.Attr] = true;
  }
  for (int i = 0; i < cols * rows; i++)
    if (mustText[i])
      attrs[after.Cells[i].Attr] = true;

  int64_t total = 0, uncharged = 0;  // uncharged: no run or final move in it
  bool any = false;
  for (int y = 0; y < rows; y++) {
    auto rowCost = [&](const std::vector<uint8_t>& set, bool* some) {
      int64_t cost = 0;
      for (int x = 0; x < cols; x++) {
        int i = y * cols + x;
        if (!set[i])
          continue;
        *some = true;
        cost += GlyphBytes(after.Cells[i].Char, utf8);
        bool joined = x > 0 ? set[i - 1] : (y > 0 && mustAll[i - 1]);
        cost += joined ? 0 : 1;
      }
      return cost;
    };
    bool someAll = false, someText = false, blanks = false;
    int64_t written = rowCost(mustAll, &someAll);
    int64_t erased = 3 + rowCost(mustText, &someText);
    for (int x = 0; x < cols; x++)
      blanks = blanks || (mustAll[y * cols + x] && !mustText[y * cols + x]);
    total += blanks ? std::min(written, erased) : written;
    int64_t glyphsAll = 0, glyphsText = 0;
    for (int x = 0; x < cols; x++) {
      int i = y * cols + x;
      glyphsAll += mustAll[i] ? GlyphBytes(after.Cells[i].Char, utf8) : 0;
      glyphsText += mustText[i] ? GlyphBytes(after.Cells[i].Char, utf8) : 0;
    }
    uncharged += blanks ? std::min(glyphsAll, 3 + glyphsText) : glyphsAll;
    any = any || someAll;
  }
  std::vector<int> sgr;
  for (int a = 0; a < 256; a++)
    if (attrs[a])
      sgr.push_back(CheapestInto(static_cast<uint8_t>(a)));
  for (int c = 0; c < 256; c++) {
    bool covered = false;
    for (int a = 0; a < 256 && classes[c] && !covered; a++)
      covered = attrs[a] && (a & 0xF0) == c;
    if (classes[c] && !covered)
      sgr.push_back(CheapestIntoClass(static_cast<uint8_t>(c)));
  }
  int64_t colours = 0;
  for (int v : sgr)
    colours += v;
  if (!sgr.empty())
    colours -= *std::max_element(sgr.begin(), sgr.end());
  total += colours;
  uncharged += colours;

  // The scroll line feeds are distinct bytes, and so are the run and final
  // move charges: together at least as many as either.
  const int tx = after.CursorX, ty = after.CursorY;
  if (!any) {
    int64_t moves = k.HomeFree && tx == 0 && ty == 0 ? 0 : MovesAlone(fx, fy, tx, ty);
    return total + std::max<int64_t>(moves, k.Scrolls);
  }
  bool firstFree = k.FirstWrites.empty();
  for (int i : k.FirstWrites)
    firstFree = firstFree || (i >= 0 && mustAll[i]);
  total -= firstFree ? 1 : 0;
  int at = ty * cols + tx;
  bool endsByText = (tx > 0 && mustAll[at - 1]) || (tx == cols - 1 && mustAll[at]);
  total += endsByText ? 0 : 1;
  return std::max(total, uncharged + k.Scrolls);
}

}  // namespace

int GlyphBytes(uint8_t ch, bool utf8)
{
  return utf8 ? static_cast<int>(Cp437ToUtf8(ch).size()) : 1;
}

int ColourCost(uint8_t from, uint8_t to)
{
  return SgrLength(true, from, to);
}

int64_t LowerBound(const TScreen& before, const TScreen& after, bool utf8)
{
  const int cols = after.Cols, rows = after.Rows;
  const size_t cells = static_cast<size_t>(cols) * rows;
  const int fx = std::min(before.CursorX, cols - 1), fy = std::min(before.CursorY, rows - 1);
  std::vector<uint32_t> base(cells);
  auto beforeLook = [&](int x, int y) {
    return y < before.Rows && x < before.Cols ? CellLook(CellOf(before, x, y)) : kExposed;
  };
  // The cell the cursor starts on, or the next row's first when it waits
  // to wrap, s rows up after s scrolls.
  auto startCells = [&](int s) {
    std::vector<int> starts = {fy - s >= 0 ? (fy - s) * cols + fx : -1};
    if (fx == cols - 1 && fy + 1 - s >= 0 && fy + 1 - s < rows)
      starts.push_back((fy + 1 - s) * cols);
    return starts;
  };
  // No screen erase, s scrolls.
  int64_t best = -1;
  for (int s = 0; s < rows; s++) {
    for (int y = 0; y < rows; y++)
      for (int x = 0; x < cols; x++)
        base[y * cols + x] = y + s < rows ? beforeLook(x, y + s) : kExposed;
    TCase k;
    k.Scrolls = s;
    k.FirstWrites = startCells(s);
    int64_t b = CaseBound(base, after, fx, fy, k, utf8);
    best = best < 0 ? b : std::min(best, b);
  }
  // Every row exposed: a screen erase then scrolls, or scrolls alone, one
  // a row at least.
  std::fill(base.begin(), base.end(), kExposed);
  TCase exposed;
  exposed.HomeFree = true;
  int64_t afterErase = CaseBound(base, after, fx, fy, exposed, utf8);
  exposed.Scrolls = rows;
  best = std::min({best, afterErase + 4, CaseBound(base, after, fx, fy, exposed, utf8)});
  // A screen erase last, in each background the picture's blanks have; the
  // first write may follow it at home.
  bool tried[256] = {false};
  for (const TCell& c : after.Cells) {
    uint8_t cls = c.Attr & 0xF0;
    if (c.Char != ' ' || tried[cls])
      continue;
    tried[cls] = true;
    std::fill(base.begin(), base.end(), CellLook(TCell{' ', cls}));
    TCase k;
    k.NeedClass = cls;
    k.HomeFree = true;
    k.FirstWrites = startCells(0);
    k.FirstWrites.push_back(0);
    best = std::min(best, 4 + CaseBound(base, after, fx, fy, k, utf8));
  }
  return best;
}
