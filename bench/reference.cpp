/*
 * Works out a near-minimal byte stream that turns one terminal picture into the next, then replays
 * it in an emulator to check it. RunReference drives ReferenceFrame picture by picture; that tries
 * updating in place and clearing first, and keeps the shorter. Each try goes through SendFrame,
 * which hands the rows top to bottom to SendRow. There Search fills cost tables from right to
 * left, the cheapest way into the row is picked, and Emit walks the recorded choices forward. A
 * TPen carries cursor, pending wrap and colour from row to row.
 */
#include "bench/reference.h"

#include <algorithm>

#include "term/console.h"
#include "term/rowplan.h"
#include "tests/kit/vt.h"

uint32_t CellLook(TCell c)
{
  return CellLookOf(c.Char, c.Attr);
}

namespace {

// Marks a state with no way to finish. It is far above a real row's cost, yet small enough that
// adding a few lengths to it cannot overflow an int.
constexpr int kInf = 1 << 28;

// Where the reference's terminal stands.
struct TPen {
  // While Wrapped is set, X stays on the last column rather than going one past it.
  int X, Y;
  bool Wrapped;
  uint8_t Attr;
};

std::string Glyph(uint8_t ch, bool utf8)
{
  // In CP437 each character costs one byte; in UTF-8 those from 0x80 up cost several, which shifts
  // the balance between resending and jumping.
  return utf8 && ch >= 0x80 ? Cp437ToUtf8(ch) : std::string(1, static_cast<char>(ch));
}

std::string Sgr(uint8_t from, uint8_t to)
{
  return SgrText(true, from, to);
}

std::string Move(const TPen& at, int tx, int ty)
{
  const int cursor = at.Wrapped ? rpAfterLastColumn : rpCursorKnown;
  return MoveText(TRowPlanState{cursor, at.X, at.Y, true, at.Attr}, tx, ty);
}

// One row's search. Phase 0: the row as the terminal shows it; phase k:
// erased from some column on in the blank of Classes[k - 1]. F: the least
// bytes to finish the row from column x with the cursor there in pen p;
// G: the same without a colour change first.
enum { ckDone, ckWrite, ckResend, ckJump, ckErase };

// The tables are flat arrays, and column Cols is a real entry meaning the row is finished. With 80
// columns and 3 pens, Idx(1, 2, 1) is (81 + 2) * 3 + 1 = 250.
struct TRowSearch {
  int Cols = 80;
  bool Utf8 = false;
  bool LastRow = false;
  std::vector<TCell> Want;
  std::vector<uint32_t> Shown;
  std::vector<uint8_t> Classes;
  std::vector<uint8_t> Pens;
  std::vector<int> NextWrong;    // [phase][x]
  std::vector<int> F, G;         // [phase][x][pen]
  std::vector<int> FPen, GKind;  // the choices
  std::vector<int> SgrLen;       // [from][to] over Pens
  int Phases() const { return static_cast<int>(Classes.size()) + 1; }
  int Idx(int ph, int x, int p) const
  {
    return (ph * (Cols + 1) + x) * static_cast<int>(Pens.size()) + p;
  }
};

// The bottom-right cell's character is never sent (it may scroll): it
// counts as right.
bool Wrong(const TRowSearch& s, int ph, int x)
{
  if (s.LastRow && x == s.Cols - 1 && s.Want[x].Char != ' ')
    return false;
  uint32_t now = ph == 0 ? s.Shown[x] : CellLookOf(' ', s.Classes[ph - 1]);
  return now != CellLook(s.Want[x]);
}

bool Fits(const TRowSearch& s, int x, uint8_t pen)
{
  // A blank shows no foreground, so a pen matching in the high four bits will do: 0x17 can write a
  // blank of 0x1E, but not a letter of 0x1E.
  const TCell& c = s.Want[x];
  return c.Char == ' ' ? (pen & 0xF0) == (c.Attr & 0xF0) : pen == c.Attr;
}

int PhaseOf(const TRowSearch& s, uint8_t pen)
{
  // Zero doubles as "no such class": erasing in a background that no wanted blank of the row has
  // is not tried.
  for (size_t k = 0; k < s.Classes.size(); k++)
    if (s.Classes[k] == (pen & 0xF0))
      return static_cast<int>(k) + 1;
  return 0;
}

int GlyphLen(const TRowSearch& s, int x)
{
  return static_cast<int>(Glyph(s.Want[x].Char, s.Utf8).size());
}

void Search(TRowSearch& s)
{
  const int P = static_cast<int>(s.Pens.size()), C = s.Cols;
  s.SgrLen.assign(P * P, 0);
  for (int a = 0; a < P; a++)
    for (int b = 0; b < P; b++)
      s.SgrLen[a * P + b] = static_cast<int>(Sgr(s.Pens[a], s.Pens[b]).size());
  // Column C holds C in each phase, so the scan from the right has a value to copy and "nothing
  // wrong from here on" reads as C.
  s.NextWrong.assign(s.Phases() * (C + 1), C);
  for (int ph = 0; ph < s.Phases(); ph++)
    for (int x = C - 1; x >= 0; x--)
      s.NextWrong[ph * (C + 1) + x] = Wrong(s, ph, x) ? x : s.NextWrong[ph * (C + 1) + x + 1];
  size_t n = static_cast<size_t>(s.Phases()) * (C + 1) * P;
  s.F.assign(n, 0);
  s.G.assign(n, 0);
  s.FPen.assign(n, 0);
  s.GKind.assign(n, ckDone);
  // The order matters. A cell's cost needs the columns to its right, and an erase in phase 0 needs
  // F of a later phase at the same column, so columns and phases both run downwards. Within a
  // state G must be filled for every pen before F compares them.
  for (int x = C - 1; x >= 0; x--)
    for (int ph = s.Phases() - 1; ph >= 0; ph--) {
      int nw = s.NextWrong[ph * (C + 1) + x];
      for (int p = 0; p < P; p++) {
        int best = nw == C ? 0 : kInf, kind = ckDone;
        auto consider = [&](int cost, int k) {
          if (cost < best) {
            best = cost;
            kind = k;
          }
        };
        if (nw < C) {
          bool fits = Fits(s, x, s.Pens[p]);
          if (nw == x) {
            // The bottom-right cell is never written. When a blank is wanted there and the shown
            // cell is wrong, an erase has to supply it.
            if (fits && !(s.LastRow && x == C - 1))
              consider(GlyphLen(s, x) + (x + 1 < C ? s.F[s.Idx(ph, x + 1, p)] : 0), ckWrite);
          } else {
            // Cells up to nw are already right, but sending one again can be cheaper than a cursor
            // sequence: a CP437 character is one byte.
            if (fits)
              consider(GlyphLen(s, x) + s.F[s.Idx(ph, x + 1, p)], ckResend);
            consider(static_cast<int>(CountedMove(nw - x, 'C').size()) + s.F[s.Idx(ph, nw, p)], ckJump);
          }
          // Only phase 0 may erase, so a path holds at most one erase to the end of the row. The 3
          // below is the length of ESC [ K, and the column stays the same because erasing does not
          // move the cursor.
          int k = ph == 0 ? PhaseOf(s, s.Pens[p]) : 0;
          if (k > 0)
            consider(3 + s.F[s.Idx(k, x, p)], ckErase);
        }
        s.G[s.Idx(ph, x, p)] = best;
        s.GKind[s.Idx(ph, x, p)] = kind;
      }
      for (int p = 0; p < P; p++) {
        int best = kInf, pen = p;
        // The present pen is among the candidates, so keeping the colour competes with each change
        // on equal terms.
        for (int q = 0; q < P; q++) {
          int cost = s.SgrLen[p * P + q] + s.G[s.Idx(ph, x, q)];
          if (cost < best) {
            best = cost;
            pen = q;
          }
        }
        s.F[s.Idx(ph, x, p)] = best;
        s.FPen[s.Idx(ph, x, p)] = pen;
      }
    }
}

// Follows the choices from (ph, x, p) to the row's end.
void Emit(const TRowSearch& s, int ph, int x, int p, int y, std::string& out, TPen& at)
{
  for (;;) {
    // Takes the colour choice before the action, the same order in which F was built on G. The
    // bytes added here must match the lengths Search counted, or the chosen path is no longer the
    // cheapest.
    int q = s.FPen[s.Idx(ph, x, p)];
    out += Sgr(s.Pens[p], s.Pens[q]);
    p = q;
    at.Attr = s.Pens[p];
    int kind = s.GKind[s.Idx(ph, x, p)];
    if (kind == ckDone)
      break;
    if (kind == ckWrite || kind == ckResend) {
      out += Glyph(s.Want[x].Char, s.Utf8);
      if (x + 1 == s.Cols) {
        // Leaves the wrap pending on the last column, which lets SendRow run straight on into the
        // next row.
        at = TPen{x, y, true, s.Pens[p]};
        return;
      }
      x++;
    } else if (kind == ckJump) {
      int nw = s.NextWrong[ph * (s.Cols + 1) + x];
      out += CountedMove(nw - x, 'C');
      x = nw;
    } else {
      out += "\x1b[K";
      ph = PhaseOf(s, s.Pens[p]);
    }
  }
  at = TPen{x, y, false, s.Pens[p]};
}

int PenIndex(TRowSearch& s, uint8_t pen)
{
  // Pens are only appended, so an index stays valid, but Search sizes its tables by their number:
  // all pens must be in before it runs.
  auto it = std::find(s.Pens.begin(), s.Pens.end(), pen);
  if (it != s.Pens.end())
    return static_cast<int>(it - s.Pens.begin());
  s.Pens.push_back(pen);
  return static_cast<int>(s.Pens.size()) - 1;
}

// Row y from `shown` to `want`, entered from `at`: every way in (a move to
// any column up to the first wrong cell, straight on after a wrap, or an
// erase of the whole row or of its start), then the search.
void SendRow(const std::vector<uint32_t>& shown, const TScreen& want, int y, bool utf8,
             std::string& out, TPen& at)
{
  TRowSearch s;
  s.Cols = want.Cols;
  s.Utf8 = utf8;
  s.LastRow = y == want.Rows - 1;
  for (int x = 0; x < s.Cols; x++) {
    s.Want.push_back(CellOf(want, x, y));
    s.Shown.push_back(shown[y * want.Cols + x]);
  }
  bool any = false;
  for (int x = 0; x < s.Cols; x++)
    any = any || s.Shown[x] != CellLook(s.Want[x]);
  // An unchanged row costs nothing and leaves the pen state as it was for the rows below.
  if (!any)
    return;
  const int p0 = PenIndex(s, at.Attr);
  for (const TCell& c : s.Want) {
    PenIndex(s, c.Attr);
    if (c.Char == ' ' &&
        std::find(s.Classes.begin(), s.Classes.end(), c.Attr & 0xF0) == s.Classes.end())
      s.Classes.push_back(c.Attr & 0xF0);
  }
  // Offers foreground 7 on each erasable background as well, in case reaching that pen is cheaper
  // than one the row uses.
  for (uint8_t c : s.Classes)
    PenIndex(s, static_cast<uint8_t>(c | 7));
  Search(s);
  const int C = s.Cols, P = static_cast<int>(s.Pens.size());

  // The cheapest way in: kind 0 move then phase 0 at e; 1 wrap straight
  // on in pen q; 2 move, colour q, erase the row, phase of q at e; 3 move,
  // colour q, erase the start up to e, phase 0 after it.
  int best = kInf, bestKind = 0, bestE = 0, bestQ = p0;
  auto consider = [&](int cost, int kind, int e, int q) {
    if (cost < best) {
      best = cost;
      bestKind = kind;
      bestE = e;
      bestQ = q;
    }
  };
  int first = s.NextWrong[0];
  // Entering past the first wrong cell would leave it wrong. Entering before it is allowed, since
  // a shorter move may pay for the cells passed again.
  for (int e = 0; e <= std::min(first, C - 1); e++)
    consider(static_cast<int>(Move(at, e, y).size()) + s.F[s.Idx(0, e, p0)], 0, e, p0);
  // With a wrap pending on the row above, the next character lands in column 0 here without a
  // move, so the pen must suit cell 0.
  if (at.Wrapped && at.Y == y - 1)
    for (int q = 0; q < P; q++)
      if (Fits(s, 0, s.Pens[q]))
        consider(s.SgrLen[p0 * P + q] + GlyphLen(s, 0) + s.F[s.Idx(0, 1, q)], 1, 0, q);
  for (int q = 0; q < P; q++) {
    int k = PhaseOf(s, s.Pens[q]);
    if (k == 0)
      continue;
    // From here on, "wrong" is measured against the erased row. The 4 is the length of ESC [ 2 K.
    int firstK = s.NextWrong[k * (C + 1)];
    for (int e = 0; e <= std::min(firstK, C - 1); e++)
      consider(
          static_cast<int>(Move(at, e, y).size()) + s.SgrLen[p0 * P + q] + 4 + s.F[s.Idx(k, e, q)],
          2, e, q);
    // ESC [ 1 K erases up to and including the cursor, so cells 0 to e must all be right as
    // blanks. The extra byte is a space that steps to e + 1; e stops short of the last column so
    // that this space cannot wrap.
    for (int e = 0; e < C - 1 && !Wrong(s, k, e); e++)
      consider(static_cast<int>(Move(at, e, y).size()) + s.SgrLen[p0 * P + q] + 4 + 1 +
                   s.F[s.Idx(0, e + 1, q)],
               3, e, q);
  }
  if (bestKind == 1) {
    out += Sgr(s.Pens[p0], s.Pens[bestQ]);
    out += Glyph(s.Want[0].Char, utf8);
    at = TPen{1, y, false, s.Pens[bestQ]};
    Emit(s, 0, 1, bestQ, y, out, at);
    return;
  }
  out += Move(at, bestE, y);
  at.X = bestE;
  at.Y = y;
  at.Wrapped = false;
  if (bestKind == 0) {
    Emit(s, 0, bestE, p0, y, out, at);
    return;
  }
  out += Sgr(s.Pens[p0], s.Pens[bestQ]);
  if (bestKind == 2) {
    out += "\x1b[2K";
    Emit(s, PhaseOf(s, s.Pens[bestQ]), bestE, bestQ, y, out, at);
    return;
  }
  out += "\x1b[1K";
  out += Glyph(' ', utf8);
  Emit(s, 0, bestE + 1, bestQ, y, out, at);
}

std::string SendFrame(std::vector<uint32_t> shown, TPen at, const TScreen& want, bool utf8,
                      bool* wrappedAfter)
{
  std::string out;
  for (int y = 0; y < want.Rows; y++)
    SendRow(shown, want, y, utf8, out, at);
  // The cursor after a character in the last column shows in that column.
  bool stays = at.X == want.CursorX && at.Y == want.CursorY;
  // A move ends a pending wrap, so the flag goes back to the caller only when none is sent.
  if (!stays)
    out += Move(at, want.CursorX, want.CursorY);
  *wrappedAfter = stays && at.Wrapped;
  return out;
}

}  // namespace

std::string ReferenceFrame(const TScreen& shown, bool wrapped, const TScreen& want, bool utf8,
                           bool* wrappedAfter)
{
  std::vector<uint32_t> looks;
  for (const TCell& c : shown.Cells)
    looks.push_back(CellLook(c));
  TPen at = {shown.CursorX, shown.CursorY, wrapped, shown.Pen};
  std::string best = SendFrame(looks, at, want, utf8, wrappedAfter);
  // Or a clear first, in the commonest blank.
  int count[256] = {0};
  // On a tie the lowest attribute wins, and with no blanks at all the pen is 0.
  for (const TCell& c : want.Cells)
    if (c.Char == ' ')
      count[c.Attr]++;
  uint8_t pen = static_cast<uint8_t>(std::max_element(count, count + 256) - count);
  std::string clear = Sgr(shown.Pen, pen) + "\x1b[H\x1b[2J";
  std::vector<uint32_t> cleared(looks.size(), CellLook(TCell{' ', pen}));
  bool wrapAfterClear = false;
  std::string viaClear =
      clear + SendFrame(cleared, TPen{0, 0, false, pen}, want, utf8, &wrapAfterClear);
  // On equal length the update in place stays. The wrap flag must follow the chosen stream, since
  // the next picture starts from it.
  if (viaClear.size() < best.size()) {
    best = viaClear;
    *wrappedAfter = wrapAfterClear;
  }
  return best;
}

TReferenceRun RunReference(const std::vector<TScreen>& pictures, bool utf8)
{
  TReferenceRun run;
  if (pictures.empty())
    return run;
  TVt* vt = VtOpen(pictures[0].Cols, pictures[0].Rows);
  TScreen shown;
  VtSnapshot(vt, shown);
  bool wrapped = false;
  for (size_t i = 0; i < pictures.size(); i++) {
    const TScreen& want = pictures[i];
    // The flag goes in as the state before this picture and comes back as the state after it.
    std::string bytes = ReferenceFrame(shown, wrapped, want, utf8, &wrapped);
    run.Bytes.push_back(bytes.size());
    VtFeed(vt, bytes, !utf8);
    // The next picture starts from what the emulator shows, not from what was asked for, so one
    // wrong picture does not falsify the starting point of the next.
    VtSnapshot(vt, shown);
    std::string diff = ScreenDifferences(want, shown);
    if (diff.empty() && (shown.CursorX != want.CursorX || shown.CursorY != want.CursorY))
      diff = "the cursor stands elsewhere\n";
    // Counts each differing picture but keeps the description of the first alone.
    if (!diff.empty() && run.Wrong++ == 0)
      run.FirstWrong = "picture " + std::to_string(i) + ":\n" + diff;
  }
  VtClose(vt);
  return run;
}
