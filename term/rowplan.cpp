#include "term/rowplan.h"

#include <algorithm>

#include "term/console.h"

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

std::string SgrText(bool known, uint8_t from, uint8_t to)
{
  if (known && from == to)
    return "";
  std::string reset = "0";
  if (to & 0x08)
    reset += ";1";
  if (to & 0x80)
    reset += ";5";
  if ((to & 7) != 7)
    reset += std::string(";3") + AnsiColourDigits[to & 7];
  if ((to >> 4) & 7)
    reset += std::string(";4") + AnsiColourDigits[(to >> 4) & 7];
  std::string best = "\x1b[" + reset + "m";
  if (reset == "0" && known)
    best = "\x1b[m";
  // A step from the pen works only when nothing is switched off.
  if (known && !((from & 0x08) && !(to & 0x08)) && !((from & 0x80) && !(to & 0x80))) {
    std::string step;
    auto add = [&](const std::string& p) { step += (step.empty() ? "" : ";") + p; };
    if ((to & 0x08) && !(from & 0x08))
      add("1");
    if ((to & 0x80) && !(from & 0x80))
      add("5");
    if ((to & 7) != (from & 7))
      add(std::string("3") + AnsiColourDigits[to & 7]);
    if (((to >> 4) & 7) != ((from >> 4) & 7))
      add(std::string("4") + AnsiColourDigits[(to >> 4) & 7]);
    if (step.size() + 3 < best.size())
      best = "\x1b[" + step + "m";
  }
  return best;
}

namespace {

// The shortest move to (tx, ty). A line feed only ever follows a carriage
// return: some BBS packages send it on as CR LF.
std::string MoveText(const TRowPlanState& at, int tx, int ty)
{
  if (at.Cursor == rpCursorKnown && at.X == tx && at.Y == ty)
    return "";
  // After the last column a terminal either waits to wrap or has wrapped:
  // only a position means the same to both.
  std::string best = CursorPositionText(tx, ty);
  if (at.Cursor != rpCursorKnown)
    return best;
  auto consider = [&](const std::string& s) {
    if (s.size() < best.size())
      best = s;
  };
  const int fx = at.X;
  int dy = ty - at.Y;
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
    std::string viaStart = "\r" + CountedMove(tx, 'C');
    if (viaStart.size() < horizontal.size())
      horizontal = viaStart;
  }
  consider(vertical + horizontal);
  if (dy > 0)
    consider((fx == 0 ? "" : "\r") + std::string(dy, '\n') + (tx > 0 ? CountedMove(tx, 'C') : ""));
  return best;
}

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
  std::vector<int> F, G, FPen, GKind;
  std::vector<int> SgrLen;
  std::vector<std::string> SgrCache;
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

const std::string& Sgr(const TSearch& s, int p, int q)
{
  return s.SgrCache[p * s.Pens.size() + q];
}

void Prepare(TSearch& s)
{
  const int P = static_cast<int>(s.Pens.size());
  s.SgrLen.assign(P * P, kInf);
  s.SgrCache.assign(P * P, "");
  for (int a = 0; a < P; a++)
    for (int b = 0; b < P; b++)
      if (s.Pens[b] != kNoPen) {
        s.SgrCache[a * P + b] = a == b ? std::string()
                                       : SgrText(s.Pens[a] != kNoPen,
                                                 static_cast<uint8_t>(std::max(s.Pens[a], 0)),
                                                 static_cast<uint8_t>(s.Pens[b]));
        s.SgrLen[a * P + b] = static_cast<int>(s.SgrCache[a * P + b].size());
      }
  const int C = s.Cols;
  s.NextWrong.assign(s.Phases() * (C + 1), C);
  for (int ph = 0; ph < s.Phases(); ph++)
    for (int x = C - 1; x >= 0; x--)
      s.NextWrong[ph * (C + 1) + x] = Wrong(s, ph, x) ? x : s.NextWrong[ph * (C + 1) + x + 1];
}

void Search(TSearch& s)
{
  const int P = static_cast<int>(s.Pens.size()), C = s.Cols;
  size_t n = static_cast<size_t>(s.Phases()) * (C + 1) * P;
  s.F.assign(n, 0);
  s.G.assign(n, 0);
  s.FPen.assign(n, 0);
  s.GKind.assign(n, ckDone);
  for (int x = C - 1; x >= 0; x--)
    for (int ph = s.Phases() - 1; ph >= 0; ph--) {
      const int nw = s.NextWrong[ph * (C + 1) + x];
      for (int p = 0; p < P; p++) {
        int best = nw == C ? 0 : kInf, kind = ckDone;
        if (nw < C) {
          bool fits = Fits(s, x, s.Pens[p]);
          int glyph = s.Row->GlyphLength(s.Row->Char[x]);
          if (nw == x) {
            if (fits && !(s.Row->LastRow && x == C - 1)) {
              best = glyph + (x + 1 < C ? s.F[s.Idx(ph, x + 1, p)] : 0);
              kind = ckWrite;
            }
          } else {
            if (fits) {
              best = glyph + s.F[s.Idx(ph, x + 1, p)];
              kind = ckResend;
            }
            int jump = (nw - x > 1 ? 3 + (nw - x >= 10 ? 2 : 1) : 3) + s.F[s.Idx(ph, nw, p)];
            if (jump < best) {
              best = jump;
              kind = ckJump;
            }
          }
          int k = ph == 0 ? PhaseOf(s, s.Pens[p]) : 0;
          if (k > 0 && 3 + s.F[s.Idx(k, x, p)] < best) {
            best = 3 + s.F[s.Idx(k, x, p)];
            kind = ckErase;
          }
        }
        s.G[s.Idx(ph, x, p)] = best;
        s.GKind[s.Idx(ph, x, p)] = kind;
      }
      for (int p = 0; p < P; p++) {
        int best = kInf, pen = p;
        for (int q = 0; q < P; q++) {
          int cost = s.SgrLen[p * P + q] + s.G[s.Idx(ph, x, q)];
          if (cost < best) {
            best = cost;
            pen = q;
          }
        }
        s.F[s.Idx(ph, x, p)] = std::min(best, kInf);
        s.FPen[s.Idx(ph, x, p)] = pen;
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
  at = TRowPlanState{rpCursorKnown, x, s.Row->Y, known,
                     static_cast<uint8_t>(known ? s.Pens[p] : 7)};
}

}  // namespace

void PlanRow(const TRowPlanRow& row, TRowPlanState& at, std::string& out)
{
  TSearch s;
  s.Row = &row;
  s.Cols = row.Cols;
  const int C = row.Cols;
  const int p0 = PenIndex(s, at.PenKnown ? at.Pen : kNoPen);
  for (int x = 0; x < C; x++) {
    PenIndex(s, row.Attr[x]);
    uint8_t cls = row.Attr[x] & 0xF0;
    if (row.Char[x] == ' ' && std::find(s.Classes.begin(), s.Classes.end(), cls) == s.Classes.end())
      s.Classes.push_back(cls);
  }
  for (uint8_t c : s.Classes)
    PenIndex(s, c | 7);
  Prepare(s);
  if (s.NextWrong[0] == C)
    return;
  Search(s);
  const int P = static_cast<int>(s.Pens.size());
  std::vector<std::string> moves(C);
  std::vector<int> moveLen(C);
  for (int e = 0; e < C; e++) {
    moves[e] = MoveText(at, e, row.Y);
    moveLen[e] = static_cast<int>(moves[e].size());
  }

  // The cheapest way in. 0: a move to e, then phase 0; 1: straight on after
  // a wrap, in pen q; 2: a move, pen q, the whole row erased; 3: a move,
  // pen q, the row erased up to e, phase 0 after it.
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
  for (int e = 0; e <= std::min(first, C - 1); e++)
    consider(moveLen[e] + s.F[s.Idx(0, e, p0)], 0, e, p0);
  bool wrapped = at.Cursor == rpAfterLastColumn && at.Y == row.Y - 1;
  for (int q = 0; q < P; q++) {
    if (s.SgrLen[p0 * P + q] >= kInf)
      continue;
    if (wrapped && Fits(s, 0, s.Pens[q]) && C > 1)
      consider(s.SgrLen[p0 * P + q] + row.GlyphLength(row.Char[0]) + s.F[s.Idx(0, 1, q)], 1, 0,
               q);
    int k = PhaseOf(s, s.Pens[q]);
    if (k == 0)
      continue;
    int firstK = s.NextWrong[k * (C + 1)];
    for (int e = 0; e <= std::min(firstK, C - 1); e++)
      consider(moveLen[e] + s.SgrLen[p0 * P + q] + 4 + s.F[s.Idx(k, e, q)], 2, e, q);
    for (int e = 0; e < C - 1 && !Wrong(s, k, e); e++)
      consider(moveLen[e] + s.SgrLen[p0 * P + q] + 4 + 1 + s.F[s.Idx(0, e + 1, q)], 3, e, q);
  }
  if (bestKind == 1) {
    out += Sgr(s, p0, bestQ);
    row.AppendGlyph(out, row.Char[0]);
    Emit(s, 0, 1, bestQ, out, at);
    return;
  }
  out += moves[bestE];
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
