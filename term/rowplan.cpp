#include "term/rowplan.h"

#include <algorithm>

#include "term/colour.h"

namespace {

constexpr int kInf = 1 << 28;
constexpr int kNoPen = -1;    // the pen is not known
constexpr int kLeastSgr = 3;  // \e[m

}  // namespace

std::string CountedMove(int n, char final)
{
  return "\x1b[" + (n > 1 ? std::to_string(n) : std::string()) + final;
}

std::string CursorPositionText(int x, int y)
{
  if (x == 0 && y == 0)
    return "\x1b[H";
  if (x == 0)
    return "\x1b[" + std::to_string(y + 1) + "H";
  return "\x1b[" + std::to_string(y + 1) + ";" + std::to_string(x + 1) + "H";
}

static int Digits(int n)
{
  return n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : n < 10000 ? 4 : 4 + Digits(n / 10000);
}

static int CountedLength(int n)
{
  return n > 1 ? 3 + Digits(n) : 3;
}

static int PositionLength(int x, int y)
{
  return x == 0 && y == 0 ? 3 : x == 0 ? 3 + Digits(y + 1) : 4 + Digits(y + 1) + Digits(x + 1);
}

int SgrLength(bool known, uint8_t from, uint8_t to)
{
  if (known && from == to)
    return 0;
  int reset = 1 + (to & 0x08 ? 2 : 0) + (to & 0x80 ? 2 : 0) + ((to & 7) != 7 ? 3 : 0) +
              ((to >> 4) & 7 ? 3 : 0);
  int best = reset == 1 && known ? 3 : 3 + reset;
  if (known && !((from & 0x08) && !(to & 0x08)) && !((from & 0x80) && !(to & 0x80))) {
    int step = 0, parts = 0;
    auto add = [&](int len) {
      step += len;
      parts++;
    };
    if ((to & 0x08) && !(from & 0x08))
      add(1);
    if ((to & 0x80) && !(from & 0x80))
      add(1);
    if ((to & 7) != (from & 7))
      add(2);
    if (((to >> 4) & 7) != ((from >> 4) & 7))
      add(2);
    step += parts - 1;
    if (step + 3 < best)
      best = step + 3;
  }
  return best;
}

// Built in place: the encoder calls it for every colour it sends.
static int SgrWrite(char* buf, bool known, uint8_t from, uint8_t to)
{
  if (known && from == to)
    return 0;
  int n = 0;
  auto put = [&](char a, char b) {
    if (n > 2)
      buf[n++] = ';';
    buf[n++] = a;
    if (b)
      buf[n++] = b;
  };
  buf[n++] = '\x1b';
  buf[n++] = '[';
  if (known && to == 7) {
    // \e[m: the reset alone
  } else if (known && SgrLength(true, from, to) < SgrLength(false, from, to)) {
    // a step from the pen, where it is shorter than a reset
    if ((to & 0x08) && !(from & 0x08))
      put('1', 0);
    if ((to & 0x80) && !(from & 0x80))
      put('5', 0);
    if ((to & 7) != (from & 7))
      put('3', AnsiColourDigits[to & 7]);
    if (((to >> 4) & 7) != ((from >> 4) & 7))
      put('4', AnsiColourDigits[(to >> 4) & 7]);
  } else {
    put('0', 0);
    if (to & 0x08)
      put('1', 0);
    if (to & 0x80)
      put('5', 0);
    if ((to & 7) != 7)
      put('3', AnsiColourDigits[to & 7]);
    if ((to >> 4) & 7)
      put('4', AnsiColourDigits[(to >> 4) & 7]);
  }
  buf[n++] = 'm';
  return n;
}

std::string SgrText(bool known, uint8_t from, uint8_t to)
{
  char buf[24];
  return std::string(buf, SgrWrite(buf, known, from, to));
}

int MoveLength(const TRowPlanState& at, int tx, int ty)
{
  if (at.Cursor == rpCursorKnown && at.X == tx && at.Y == ty)
    return 0;
  int best = PositionLength(tx, ty);
  if (at.Cursor != rpCursorKnown)
    return best;
  const int fx = at.X, dy = ty - at.Y;
  int vertical = dy > 0 ? CountedLength(dy) : dy < 0 ? CountedLength(-dy) : 0;
  int horizontal = 0;
  if (tx == 0 && fx != 0)
    horizontal = 1;
  else if (tx > fx)
    horizontal = CountedLength(tx - fx);
  else if (tx < fx)
    horizontal = std::min({CountedLength(fx - tx), fx - tx, 1 + CountedLength(tx)});
  best = std::min(best, vertical + horizontal);
  if (dy > 0)
    best = std::min(best, (fx == 0 ? 0 : 1) + dy + (tx > 0 ? CountedLength(tx) : 0));
  return best;
}

// The same move as text: each form where MoveLength finds it shortest.
std::string MoveText(const TRowPlanState& at, int tx, int ty)
{
  const int want = MoveLength(at, tx, ty);
  if (want == 0)
    return "";
  if (at.Cursor != rpCursorKnown || PositionLength(tx, ty) == want)
    return CursorPositionText(tx, ty);
  const int fx = at.X, dy = ty - at.Y;
  std::string vertical = dy > 0 ? CountedMove(dy, 'B') : dy < 0 ? CountedMove(-dy, 'A') : "";
  std::string horizontal;
  if (tx == 0 && fx != 0)
    horizontal = "\r";
  else if (tx > fx)
    horizontal = CountedMove(tx - fx, 'C');
  else if (tx < fx) {
    horizontal = CountedMove(fx - tx, 'D');
    if (fx - tx < static_cast<int>(horizontal.size()))
      horizontal = std::string(fx - tx, '\b');
    if (1 + CountedLength(tx) < static_cast<int>(horizontal.size()))
      horizontal = "\r" + CountedMove(tx, 'C');
  }
  if (static_cast<int>(vertical.size() + horizontal.size()) == want)
    return vertical + horizontal;
  return (fx == 0 ? "" : "\r") + std::string(dy, '\n') + (tx > 0 ? CountedMove(tx, 'C') : "");
}

namespace {

// Phase 0: the row as the terminal shows it; phase k: erased from some
// column on in the blank of Classes[k - 1]. F: the fewest bytes to finish
// the row from column x with the cursor there in pen p; G: the same with
// no colour change first.
enum { ckDone, ckWrite, ckResend, ckJump, ckErase };

// One row's search. The tables outlive the row: a flush searches row after
// row, and each would otherwise allocate and clear a dozen of them.
struct TSearch {
  const TRowPlanRow* Row;
  int Cols;
  std::vector<uint8_t> Classes;
  std::vector<int> Pens;  // attributes; kNoPen: unknown
  int PenSlot[257];       // per attribute + 1: its place in Pens, or -1
  std::vector<int> NextWrong;
  std::vector<int> From;  // per phase: the first column searched
  std::vector<int> F, G, FPen, GKind;
  std::vector<int> SgrLen, PhaseOfPen, Useful, MoveLen;
  std::vector<uint8_t> FitsAt;
  int Phases() const { return static_cast<int>(Classes.size()) + 1; }
  int Idx(int ph, int x, int p) const
  {
    return (ph * (Cols + 1) + x) * static_cast<int>(Pens.size()) + p;
  }
};

// Never destroyed: a flush may still come while the program's statics go.
TSearch& SearchState()
{
  static TSearch* s = new TSearch;
  return *s;
}

template <class T>
void Grow(std::vector<T>& v, size_t n)
{
  if (v.size() < n)
    v.resize(n);
}

// The bottom-right cell's character is never sent: it counts as right.
inline bool Wrong(const TSearch& s, int ph, int x)
{
  if (s.Row->LastRow && x == s.Cols - 1 && s.Row->Char[x] != ' ')
    return false;
  uint32_t now = ph == 0 ? s.Row->Shown[x] : CellLookOf(' ', s.Classes[ph - 1]);
  return now != CellLookOf(s.Row->Char[x], s.Row->Attr[x]);
}

inline bool Fits(const TSearch& s, int x, int pen)
{
  if (pen == kNoPen)
    return false;
  return s.Row->Char[x] == ' ' ? (pen & 0xF0) == (s.Row->Attr[x] & 0xF0) : pen == s.Row->Attr[x];
}

int PhaseOf(const TSearch& s, int pen)
{
  if (pen == kNoPen)
    return 0;
  for (size_t k = 0; k < s.Classes.size(); k++)
    if (s.Classes[k] == (pen & 0xF0))
      return static_cast<int>(k) + 1;
  return 0;
}

int PenIndex(TSearch& s, int pen)
{
  int& slot = s.PenSlot[pen + 1];
  if (slot < 0) {
    slot = static_cast<int>(s.Pens.size());
    s.Pens.push_back(pen);
  }
  return slot;
}

void AppendSgr(const TSearch& s, int p, int q, std::string& out)
{
  if (p == q)
    return;
  int from = s.Pens[p];
  char buf[24];
  out.append(buf, SgrWrite(buf, from != kNoPen, static_cast<uint8_t>(std::max(from, 0)),
                           static_cast<uint8_t>(s.Pens[q])));
}

void AppendCounted(std::string& out, int n, char final)
{
  char buf[16];
  int len = 0;
  buf[len++] = '\x1b';
  buf[len++] = '[';
  if (n > 1) {
    char digits[12];
    int d = 0;
    for (; n > 0; n /= 10)
      digits[d++] = static_cast<char>('0' + n % 10);
    while (d > 0)
      buf[len++] = digits[--d];
  }
  buf[len++] = final;
  out.append(buf, len);
}

void FindNextWrong(TSearch& s)
{
  const int C = s.Cols;
  Grow(s.NextWrong, static_cast<size_t>(s.Phases()) * (C + 1));
  for (int ph = 0; ph < s.Phases(); ph++) {
    int* next = s.NextWrong.data() + ph * (C + 1);
    next[C] = C;
    for (int x = C - 1; x >= 0; x--)
      next[x] = Wrong(s, ph, x) ? x : next[x + 1];
  }
}

void Prepare(TSearch& s)
{
  const int P = static_cast<int>(s.Pens.size());
  Grow(s.SgrLen, static_cast<size_t>(P) * P);
  for (int a = 0; a < P; a++)
    for (int b = 0; b < P; b++)
      s.SgrLen[a * P + b] =
          s.Pens[b] == kNoPen ? kInf
          : a == b            ? 0
                   : SgrLength(s.Pens[a] != kNoPen, static_cast<uint8_t>(std::max(s.Pens[a], 0)),
                               static_cast<uint8_t>(s.Pens[b]));
  Grow(s.PhaseOfPen, P);
  for (int p = 0; p < P; p++)
    s.PhaseOfPen[p] = PhaseOf(s, s.Pens[p]);
}

// Only the pens the search can meet stay: the first, those that erase, and
// those that fit a cell from the first column searched on. The rest can
// never be changed into, and their order is kept, so ties fall as before.
void DropIdlePens(TSearch& s, int lo)
{
  bool attr[256] = {false}, blank[16] = {false};
  for (int x = lo; x < s.Cols; x++) {
    if (s.Row->Char[x] == ' ')
      blank[s.Row->Attr[x] >> 4] = true;
    else
      attr[s.Row->Attr[x]] = true;
  }
  size_t kept = 1;
  for (size_t i = 1; i < s.Pens.size(); i++) {
    const int pen = s.Pens[i];
    if (attr[pen] || blank[pen >> 4] || PhaseOf(s, pen) > 0)
      s.Pens[kept++] = pen;
  }
  s.Pens.resize(kept);
}

// Columns from the right, each phase from its first searched column on; a
// column with nothing left to do finishes at no cost. A colour change is
// tried only into the pens that can do something at the column (write or
// send its cell again, or erase from it): before a jump it may as well come
// at the jump's end.
void Search(TSearch& s)
{
  const int P = static_cast<int>(s.Pens.size()), C = s.Cols, PH = s.Phases();
  const size_t n = static_cast<size_t>(PH) * (C + 1) * P;
  Grow(s.F, n);
  Grow(s.G, n);
  Grow(s.FPen, n);
  Grow(s.GKind, n);
  Grow(s.Useful, P);
  Grow(s.FitsAt, P);
  int* F = s.F.data();
  int* G = s.G.data();
  int* FPen = s.FPen.data();
  int* GKind = s.GKind.data();
  int* useful = s.Useful.data();
  uint8_t* fits = s.FitsAt.data();
  const int* sgr = s.SgrLen.data();
  const int* phaseOf = s.PhaseOfPen.data();
  const int lo = *std::min_element(s.From.begin(), s.From.begin() + PH);
  const int stride = (C + 1) * P;  // one phase
  for (int x = C - 1; x >= lo; x--) {
    const int glyph = s.Row->GlyphLength(s.Row->Char[x]);
    const bool corner = s.Row->LastRow && x == C - 1;
    for (int p = 0; p < P; p++)
      fits[p] = Fits(s, x, s.Pens[p]);
    for (int ph = PH - 1; ph >= 0; ph--) {
      if (x < s.From[ph])
        continue;  // never entered this far left
      const int at = ph * stride + x * P;
      int* Gx = G + at;
      int* Fx = F + at;
      const int nw = s.NextWrong[ph * (C + 1) + x];
      if (nw == C) {
        for (int p = 0; p < P; p++) {
          Fx[p] = 0;
          Gx[p] = 0;
          FPen[at + p] = p;
          GKind[at + p] = ckDone;
        }
        continue;
      }
      const int* Fnext = Fx + P;                    // column x + 1
      const int* Fjump = F + ph * stride + nw * P;  // the next wrong column
      const int jumpLen = nw > x ? CountedLength(nw - x) : 0;
      int nu = 0;
      for (int p = 0; p < P; p++) {
        int best = kInf, kind = ckDone;
        if (nw == x) {
          if (fits[p] && !corner) {
            best = glyph + (x + 1 < C ? Fnext[p] : 0);
            kind = ckWrite;
          }
        } else {
          if (fits[p]) {
            best = glyph + Fnext[p];
            kind = ckResend;
          }
          if (jumpLen + Fjump[p] < best) {
            best = jumpLen + Fjump[p];
            kind = ckJump;
          }
        }
        const int k = ph == 0 ? phaseOf[p] : 0;
        if (k > 0) {
          int erase = 3 + F[k * stride + x * P + p];
          if (erase < best) {
            best = erase;
            kind = ckErase;
          }
        }
        Gx[p] = best;
        GKind[at + p] = kind;
        if (fits[p] || k > 0)
          useful[nu++] = p;
      }
      // Every colour change costs 3 bytes at least: a pen already within 3
      // of the best useful one keeps its own.
      int least = kInf;
      for (int u = 0; u < nu; u++)
        least = std::min(least, Gx[useful[u]]);
      for (int p = 0; p < P; p++) {
        int best = Gx[p], pen = p;
        if (best <= least + kLeastSgr) {
          Fx[p] = best;
          FPen[at + p] = pen;
          continue;
        }
        const int* from = sgr + p * P;
        for (int u = 0; u < nu; u++) {
          int q = useful[u];
          int cost = from[q] + Gx[q];
          if (cost < best) {
            best = cost;
            pen = q;
          }
        }
        Fx[p] = std::min(best, kInf);
        FPen[at + p] = pen;
      }
    }
  }
}

// Follows the choices from (ph, x, p) to the row's end.
void Emit(const TSearch& s, int ph, int x, int p, std::string& out, TRowPlanState& at)
{
  const int C = s.Cols;
  for (;;) {
    int q = s.FPen[s.Idx(ph, x, p)];
    AppendSgr(s, p, q, out);
    p = q;
    int kind = s.GKind[s.Idx(ph, x, p)];
    if (kind == ckDone)
      break;
    if (kind == ckWrite || kind == ckResend) {
      s.Row->AppendGlyph(out, s.Row->Char[x]);
      if (x + 1 == C) {
        at = TRowPlanState{rpAfterLastColumn, x, s.Row->Y, true, static_cast<uint8_t>(s.Pens[p])};
        return;
      }
      x++;
    } else if (kind == ckJump) {
      int nw = s.NextWrong[ph * (C + 1) + x];
      AppendCounted(out, nw - x, 'C');
      x = nw;
    } else {
      out += "\x1b[K";
      ph = s.PhaseOfPen[p];
    }
  }
  bool known = s.Pens[p] != kNoPen;
  at =
      TRowPlanState{rpCursorKnown, x, s.Row->Y, known, static_cast<uint8_t>(known ? s.Pens[p] : 7)};
}

}  // namespace

void PlanRow(const TRowPlanRow& row, TRowPlanState& at, std::string& out)
{
  TSearch& s = SearchState();
  s.Row = &row;
  s.Cols = row.Cols;
  s.Classes.clear();
  s.Pens.clear();
  std::fill(std::begin(s.PenSlot), std::end(s.PenSlot), -1);
  const int C = row.Cols;
  // The pens: the one the terminal writes in, those of the cells to write,
  // and one for each blank to erase in; an erase only in a blank that some
  // wrong cell wants, and then every character may have to be written.
  const int p0 = PenIndex(s, at.PenKnown ? at.Pen : kNoPen);
  bool anyWrong = false;
  bool wrongBlanks[16] = {false};
  for (int x = 0; x < C; x++) {
    if (!Wrong(s, 0, x))
      continue;
    anyWrong = true;
    PenIndex(s, row.Attr[x]);
    if (row.Char[x] == ' ')
      wrongBlanks[row.Attr[x] >> 4] = true;
  }
  if (!anyWrong)
    return;
  for (int c = 0; c < 16; c++)
    if (wrongBlanks[c])
      s.Classes.push_back(static_cast<uint8_t>(c << 4));
  for (int x = 0; x < C; x++)
    if (row.Char[x] != ' ' || !s.Classes.empty())
      PenIndex(s, row.Attr[x]);
  for (uint8_t c : s.Classes) {
    bool has = false;
    for (int pen : s.Pens)
      has = has || (pen != kNoPen && (pen & 0xF0) == c);
    if (!has)
      PenIndex(s, c | 7);
  }
  FindNextWrong(s);
  const int first = s.NextWrong[0];
  // A row is entered at most a few columns before its first wrong cell
  // (further, a move there and a jump on cost no less), or at its start.
  const int kReach = 4;
  Grow(s.From, s.Phases());
  s.From[0] = std::max(0, first - kReach);
  for (int k = 1; k < s.Phases(); k++)
    s.From[k] = std::max(0, std::min(first, s.NextWrong[k * (C + 1)]) - kReach);
  const bool wrapped = at.Cursor == rpAfterLastColumn && at.Y == row.Y - 1 && s.From[0] <= 1;
  DropIdlePens(s, wrapped ? 0 : *std::min_element(s.From.begin(), s.From.begin() + s.Phases()));
  Prepare(s);
  Search(s);
  const int P = static_cast<int>(s.Pens.size());
  Grow(s.MoveLen, C);
  std::fill(s.MoveLen.begin(), s.MoveLen.begin() + C, -1);
  auto moveLen = [&](int e) {
    int& len = s.MoveLen[e];
    if (len < 0)
      len = MoveLength(at, e, row.Y);
    return len;
  };

  // The cheapest way in. 0: a move to e, then phase 0; 1: straight on after
  // a wrap, in pen q; 2: a move, pen q, the whole row erased; 3: a move,
  // pen q, the row erased up to e, phase 0 after it; 4: to the row's start,
  // a jump to the first wrong cell.
  int best = kInf, bestKind = 0, bestE = 0, bestQ = p0;
  auto consider = [&](int cost, int kind, int e, int q) {
    if (cost < best) {
      best = cost;
      bestKind = kind;
      bestE = e;
      bestQ = q;
    }
  };
  for (int e = s.From[0]; e <= std::min(first, C - 1); e++)
    consider(moveLen(e) + s.F[s.Idx(0, e, p0)], 0, e, p0);
  if (s.From[0] > 0)
    consider(moveLen(0) + CountedLength(first) + s.F[s.Idx(0, first, p0)], 4, 0, p0);
  for (int q = 0; q < P; q++) {
    const int change = s.SgrLen[p0 * P + q];
    if (change >= kInf)
      continue;
    if (wrapped && Fits(s, 0, s.Pens[q]) && C > 1)
      consider(change + row.GlyphLength(row.Char[0]) + s.F[s.Idx(0, 1, q)], 1, 0, q);
    int k = s.PhaseOfPen[q];
    if (k == 0)
      continue;
    int firstK = s.NextWrong[k * (C + 1)];
    for (int e = s.From[k]; e <= std::min(firstK, C - 1); e++)
      consider(moveLen(e) + change + 4 + s.F[s.Idx(k, e, q)], 2, e, q);
    // Erasing the start only pays when it reaches a wrong cell: the row
    // left of e must already be blank in the pen's background.
    for (int e = std::max(first, s.From[0] - 1); e < std::min(firstK, C - 1); e++)
      consider(moveLen(e) + change + 4 + 1 + s.F[s.Idx(0, e + 1, q)], 3, e, q);
  }
  if (bestKind == 1) {
    AppendSgr(s, p0, bestQ, out);
    row.AppendGlyph(out, row.Char[0]);
    Emit(s, 0, 1, bestQ, out, at);
    return;
  }
  out += MoveText(at, bestE, row.Y);
  if (bestKind == 4) {
    AppendCounted(out, first, 'C');
    Emit(s, 0, first, p0, out, at);
    return;
  }
  if (bestKind == 0) {
    Emit(s, 0, bestE, p0, out, at);
    return;
  }
  AppendSgr(s, p0, bestQ, out);
  if (bestKind == 2) {
    out += "\x1b[2K";
    Emit(s, s.PhaseOfPen[bestQ], bestE, bestQ, out, at);
    return;
  }
  out += "\x1b[1K";
  row.AppendGlyph(out, ' ');
  Emit(s, 0, bestE + 1, bestQ, out, at);
}
