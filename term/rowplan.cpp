#include "term/rowplan.h"

#include <algorithm>

#include "term/colour.h"

namespace {

constexpr int kInf = 1 << 28;
constexpr int kNoPen = -1;  // the pen is not known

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
  int d = 1;
  for (; n >= 10; n /= 10)
    d++;
  return d;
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
std::string SgrText(bool known, uint8_t from, uint8_t to)
{
  if (known && from == to)
    return "";
  char buf[24];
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
  const bool step = known && SgrLength(known, from, to) < SgrLength(false, from, to) &&
                    !(SgrLength(known, from, to) == 3 && (to == 7));
  if (known && to == 7 && SgrLength(known, from, to) == 3) {
    // \e[m: the reset alone
  } else if (step) {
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
  return std::string(buf, n);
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

struct TSearch {
  const TRowPlanRow* Row;
  int Cols;
  std::vector<uint8_t> Classes;
  std::vector<int> Pens;  // attributes; kNoPen: unknown
  std::vector<int> NextWrong;
  std::vector<int> From;  // per phase: the first column searched
  std::vector<int> F, G, FPen, GKind;
  std::vector<int> SgrLen;
  int Phases() const { return static_cast<int>(Classes.size()) + 1; }
  int Idx(int ph, int x, int p) const
  {
    return (ph * (Cols + 1) + x) * static_cast<int>(Pens.size()) + p;
  }
};

uint32_t WantLook(const TSearch& s, int x)
{
  return CellLookOf(s.Row->Char[x], s.Row->Attr[x]);
}

// The bottom-right cell's character is never sent: it counts as right.
bool Wrong(const TSearch& s, int ph, int x)
{
  if (s.Row->LastRow && x == s.Cols - 1 && s.Row->Char[x] != ' ')
    return false;
  uint32_t now = ph == 0 ? s.Row->Shown[x] : CellLookOf(' ', s.Classes[ph - 1]);
  return now != WantLook(s, x);
}

bool Fits(const TSearch& s, int x, int pen)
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
  auto it = std::find(s.Pens.begin(), s.Pens.end(), pen);
  if (it != s.Pens.end())
    return static_cast<int>(it - s.Pens.begin());
  s.Pens.push_back(pen);
  return static_cast<int>(s.Pens.size()) - 1;
}

std::string Sgr(const TSearch& s, int p, int q)
{
  if (p == q)
    return "";
  int from = s.Pens[p];
  return SgrText(from != kNoPen, static_cast<uint8_t>(std::max(from, 0)),
                 static_cast<uint8_t>(s.Pens[q]));
}

void Prepare(TSearch& s)
{
  const int P = static_cast<int>(s.Pens.size());
  s.SgrLen.assign(P * P, kInf);
  for (int a = 0; a < P; a++)
    for (int b = 0; b < P; b++)
      if (s.Pens[b] != kNoPen)
        s.SgrLen[a * P + b] =
            a == b ? 0
                   : SgrLength(s.Pens[a] != kNoPen, static_cast<uint8_t>(std::max(s.Pens[a], 0)),
                               static_cast<uint8_t>(s.Pens[b]));
  const int C = s.Cols;
  s.NextWrong.assign(s.Phases() * (C + 1), C);
  for (int ph = 0; ph < s.Phases(); ph++)
    for (int x = C - 1; x >= 0; x--)
      s.NextWrong[ph * (C + 1) + x] = Wrong(s, ph, x) ? x : s.NextWrong[ph * (C + 1) + x + 1];
}

// Columns from the right. A colour change is tried only into the pens
// that can do something at the column (write or send its cell again, or
// erase from it): before a jump it may as well come at the jump's end.
void Search(TSearch& s)
{
  const int P = static_cast<int>(s.Pens.size()), C = s.Cols, PH = s.Phases();
  const size_t n = static_cast<size_t>(PH) * (C + 1) * P;
  s.F.assign(n, 0);
  s.G.assign(n, 0);
  s.FPen.assign(n, 0);
  s.GKind.assign(n, ckDone);
  for (size_t i = 0; i < n; i++)
    s.FPen[i] = static_cast<int>(i % P);
  int* F = s.F.data();
  int* G = s.G.data();
  int* FPen = s.FPen.data();
  int* GKind = s.GKind.data();
  const int* sgr = s.SgrLen.data();
  std::vector<int> phaseOf(P), useful(P);
  std::vector<uint8_t> fits(P);
  for (int p = 0; p < P; p++)
    phaseOf[p] = PhaseOf(s, s.Pens[p]);
  const int stride = (C + 1) * P;  // one phase
  for (int x = C - 1; x >= 0; x--) {
    const int glyph = s.Row->GlyphLength(s.Row->Char[x]);
    const bool corner = s.Row->LastRow && x == C - 1;
    for (int p = 0; p < P; p++)
      fits[p] = Fits(s, x, s.Pens[p]);
    for (int ph = PH - 1; ph >= 0; ph--) {
      const int nw = s.NextWrong[ph * (C + 1) + x];
      if (nw == C)
        continue;  // nothing left to do: zeros, as assigned
      if (x < s.From[ph]) {
        std::fill(F + ph * stride + x * P, F + ph * stride + (x + 1) * P, kInf);
        continue;  // never entered this far left
      }
      int* Gx = G + ph * stride + x * P;
      int* Fx = F + ph * stride + x * P;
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
        GKind[ph * stride + x * P + p] = kind;
        if (fits[p] || k > 0)
          useful[nu++] = p;
      }
      for (int p = 0; p < P; p++) {
        int best = Gx[p], pen = p;
        for (int u = 0; u < nu; u++) {
          int q = useful[u];
          int cost = sgr[p * P + q] + Gx[q];
          if (cost < best) {
            best = cost;
            pen = q;
          }
        }
        Fx[p] = std::min(best, kInf);
        FPen[ph * stride + x * P + p] = pen;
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
    out += Sgr(s, p, q);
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
      out += CountedMove(nw - x, 'C');
      x = nw;
    } else {
      out += "\x1b[K";
      ph = PhaseOf(s, s.Pens[p]);
    }
  }
  bool known = s.Pens[p] != kNoPen;
  at =
      TRowPlanState{rpCursorKnown, x, s.Row->Y, known, static_cast<uint8_t>(known ? s.Pens[p] : 7)};
}

}  // namespace

void PlanRow(const TRowPlanRow& row, TRowPlanState& at, std::string& out)
{
  TSearch s;
  s.Row = &row;
  s.Cols = row.Cols;
  const int C = row.Cols;
  // The pens: the one the terminal writes in, those of the cells to write,
  // and one for each blank to erase in; an erase only in a blank that some
  // wrong cell wants, and then every character may have to be written.
  const int p0 = PenIndex(s, at.PenKnown ? at.Pen : kNoPen);
  bool anyWrong = false;
  int wrongBlanks[256] = {0};
  for (int x = 0; x < C; x++) {
    if (!Wrong(s, 0, x))
      continue;
    anyWrong = true;
    PenIndex(s, row.Attr[x]);
    if (row.Char[x] == ' ')
      wrongBlanks[row.Attr[x] & 0xF0]++;
  }
  for (int c = 0; c < 256; c++)
    if (wrongBlanks[c] > 0)
      s.Classes.push_back(static_cast<uint8_t>(c));
  if (!anyWrong)
    return;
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
  Prepare(s);
  const int first = s.NextWrong[0];
  if (first == C)
    return;
  // A row is entered at most a few columns before its first wrong cell
  // (further, a move there and a jump on cost no less), or at its start.
  const int kReach = 4;
  s.From.assign(s.Phases(), 0);
  s.From[0] = std::max(0, first - kReach);
  for (int k = 1; k < s.Phases(); k++)
    s.From[k] = std::max(0, std::min(first, s.NextWrong[k * (C + 1)]) - kReach);
  Search(s);
  const int P = static_cast<int>(s.Pens.size());
  std::vector<int> moveLen(C);
  for (int e = 0; e < C; e++)
    moveLen[e] = MoveLength(at, e, row.Y);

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
    consider(moveLen[e] + s.F[s.Idx(0, e, p0)], 0, e, p0);
  if (s.From[0] > 0)
    consider(moveLen[0] + CountedLength(first) + s.F[s.Idx(0, first, p0)], 4, 0, p0);
  bool wrapped = at.Cursor == rpAfterLastColumn && at.Y == row.Y - 1 && s.From[0] <= 1;
  for (int q = 0; q < P; q++) {
    if (s.SgrLen[p0 * P + q] >= kInf)
      continue;
    if (wrapped && Fits(s, 0, s.Pens[q]) && C > 1)
      consider(s.SgrLen[p0 * P + q] + row.GlyphLength(row.Char[0]) + s.F[s.Idx(0, 1, q)], 1, 0, q);
    int k = PhaseOf(s, s.Pens[q]);
    if (k == 0)
      continue;
    int firstK = s.NextWrong[k * (C + 1)];
    for (int e = s.From[k]; e <= std::min(firstK, C - 1); e++)
      consider(moveLen[e] + s.SgrLen[p0 * P + q] + 4 + s.F[s.Idx(k, e, q)], 2, e, q);
    // Erasing the start only pays when it reaches a wrong cell.
    bool startBlank = true;
    for (int e = 0; e < C - 1 && startBlank; e++) {
      startBlank = !Wrong(s, k, e);
      if (startBlank && e >= first && e + 1 >= s.From[0])
        consider(moveLen[e] + s.SgrLen[p0 * P + q] + 4 + 1 + s.F[s.Idx(0, e + 1, q)], 3, e, q);
    }
  }
  if (bestKind == 1) {
    out += Sgr(s, p0, bestQ);
    row.AppendGlyph(out, row.Char[0]);
    Emit(s, 0, 1, bestQ, out, at);
    return;
  }
  out += MoveText(at, bestE, row.Y);
  if (bestKind == 4) {
    out += CountedMove(first, 'C');
    Emit(s, 0, first, p0, out, at);
    return;
  }
  if (bestKind == 0) {
    Emit(s, 0, bestE, p0, out, at);
    return;
  }
  out += Sgr(s, p0, bestQ);
  if (bestKind == 2) {
    out += "\x1b[2K";
    Emit(s, PhaseOf(s, s.Pens[bestQ]), bestE, bestQ, out, at);
    return;
  }
  out += "\x1b[1K";
  row.AppendGlyph(out, ' ');
  Emit(s, 0, bestE + 1, bestQ, out, at);
}
