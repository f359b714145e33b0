// The encoder: what the terminal is known to show (where its cursor stands,
// which attribute it writes in, each cell), and the cheapest bytes that
// make it show ScreenCopy.
//
// Cells go out at every wait that really waits (and before a sequence
// passed through), each cell that the terminal does not already show as
// ScreenCopy has it, once: a frame that draws over itself costs only its
// last picture. Output that keeps coming without such a wait goes out once
// a tick. Cursor moves and colour changes go out only before a character.
// Only rows the program wrote since the last look are compared; each row
// that differs goes out as the row search (term/rowplan) finds cheapest.
#include "term/encoder.h"

#include "term/console_internal.h"

#include <algorithm>
#include <cstdint>

#include "term/rowplan.h"

// The terminal's picture. Shown[i] is set when the terminal is known to show
// ShownChar[i] in ShownAttr[i]; the cell is right when ScreenCopy's cell
// looks the same (a blank shows no foreground).
enum { tcUnknown, tcKnown, tcAfterLastColumn };
static std::vector<uint8_t> Shown;
static std::vector<uint8_t> ShownChar;
static std::vector<uint8_t> ShownAttr;
// Every row must be compared, not only those the program wrote (the
// terminal's picture was forgotten).
static bool LookAgain = true;
static int TermCursor = tcUnknown;
static int TermX = 0;
static int TermY = 0;
static bool TermAttrKnown = false;
static uint8_t TermAttr = 7;

// Output not yet written, and the position of a plain (not a terminal)
// output stream, which only ever moves forward.
static std::string Out;
static int PlainX = 0;
static int PlainY = 0;

// Output goes out at most once a tick, with everything due by then: a
// picture paced a byte a millisecond costs a write a tick, not a write a
// byte. NextTick is a tick after the last write; Pending is set by the
// first text after a flush, PendingSince its time, so text that keeps
// coming without a wait goes out a tick after it began.
static bool SentAny = false;
static uint64_t NextTick = 0;
static bool Pending = false;
static uint64_t PendingSince = 0;
// The last byte written was a carriage return (for the line ends the door
// adds itself).
static bool LastWasCR = false;

static int GlyphLength(uint8_t ch)
{
  if (!Layer.Utf8)
    return 1;
  uint32_t u = Cp437ToUnicode(ch);
  return u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
}

static void AppendGlyph(std::string& out, uint8_t ch)
{
  if (Layer.Utf8 && ch >= 0x80)
    out += Cp437ToUtf8(ch);
  else
    out += static_cast<char>(ch);
}

// ---- Cursor moves and colours -------------------------------------------

static uint32_t ShownLook(int i)
{
  return Shown[i] ? CellLookOf(ShownChar[i], ShownAttr[i]) : kLookUnknown;
}

static bool CellRight(int i)
{
  return ShownLook(i) == CellLookOf(Model.Char[i], Model.Attr[i]);
}

static void MarkShown(int i)
{
  Shown[i] = 1;
  ShownChar[i] = Model.Char[i];
  ShownAttr[i] = Model.Attr[i];
}

// The cells from..to-1 of row y sent again move the cursor over them, when
// the terminal already shows them in the attribute it stands at.
static bool CanResend(int from, int to, int y, std::string* text)
{
  if (!TermAttrKnown)
    return false;
  for (int x = from; x < to; x++) {
    int i = y * Model.Cols + x;
    if (!CellRight(i) || Model.Attr[i] != TermAttr)
      return false;
  }
  if (text)
    for (int x = from; x < to; x++)
      AppendGlyph(*text, Model.Char[y * Model.Cols + x]);
  return true;
}

static int ResendCost(int from, int to, int y)
{
  if (to - from > 4 || !CanResend(from, to, y, nullptr))
    return 1000;
  int cost = 0;
  for (int x = from; x < to; x++)
    cost += GlyphLength(Model.Char[y * Model.Cols + x]);
  return cost;
}

// The cheapest way along a row from column tx to column x.
static std::string HorizontalMove(int tx, int x, int y)
{
  if (x == tx)
    return "";
  if (x == 0)
    return "\r";
  std::string best;
  int bestCost = 1000;
  auto consider = [&](const std::string& s) {
    if (static_cast<int>(s.size()) < bestCost) {
      best = s;
      bestCost = static_cast<int>(s.size());
    }
  };
  if (x > tx) {
    consider(CountedMove(x - tx, 'C'));
    if (ResendCost(tx, x, y) < bestCost) {
      std::string text;
      CanResend(tx, x, y, &text);
      consider(text);
    }
  } else {
    consider(CountedMove(tx - x, 'D'));
    if (tx - x <= 4)
      consider(std::string(tx - x, '\b'));
    if (ResendCost(0, x, y) + 1 < bestCost) {
      std::string text;
      CanResend(0, x, y, &text);
      consider("\r" + text);
    }
  }
  return best;
}

// Brings the terminal's cursor to (x, y). forGlyph: a character follows at
// once, so a wrap that is still owed to the terminal may do the move.
static void SyncCursor(int x, int y, bool forGlyph)
{
  if (!Layer.AnsiOut)
    return;
  if (TermCursor == tcKnown && TermX == x && TermY == y)
    return;
  if (TermCursor == tcAfterLastColumn && forGlyph && x == 0 && y == TermY + 1)
    return;
  std::string move = CursorPositionText(x, y);
  if (TermCursor == tcKnown) {
    // Some BBS packages turn a line feed into CR LF on its way out, so a
    // line feed only ever follows a carriage return here.
    int dy = y - TermY;
    std::string relative;
    if (dy > 0 && dy <= 3 && x == 0) {
      relative = "\r";
      relative.append(dy, '\n');
    } else if (dy > 0)
      relative = CountedMove(dy, 'B') + HorizontalMove(TermX, x, y);
    else if (dy < 0)
      relative = CountedMove(-dy, 'A') + HorizontalMove(TermX, x, y);
    else
      relative = HorizontalMove(TermX, x, y);
    if (relative.size() < move.size())
      move = relative;
  }
  Out += move;
  TermCursor = tcKnown;
  TermX = x;
  TermY = y;
}

static void SyncAttr(uint8_t a)
{
  if (!Layer.AnsiOut || (TermAttrKnown && TermAttr == a))
    return;
  Out += SgrText(TermAttrKnown, TermAttr, a);
  TermAttrKnown = true;
  TermAttr = a;
}

void ForgetTerminal()
{
  TermCursor = tcUnknown;
  TermAttrKnown = false;
  std::fill(Shown.begin(), Shown.end(), 0);
  LookAgain = true;
}

// ---- Making the terminal show a cell -------------------------------------

// Plain output: characters in row order, a row change as line feeds.
static void SendPlain(int x, int y)
{
  if (y != PlainY) {
    Out.append(y > PlainY ? y - PlainY : 1, '\n');
    PlainY = y;
    PlainX = 0;
  }
  if (x > PlainX)
    Out.append(x - PlainX, ' ');
  AppendGlyph(Out, Model.Char[y * Model.Cols + x]);
  PlainX = x + 1;
}

void GlyphPut(int x, int y)
{
  // Plain output is a stream: it goes out as it comes.
  if (!Layer.AnsiOut)
    SendPlain(x, y);
}

void TermScrolled()
{
  const TScreenModel& m = Model;
  for (int y = m.WinTop; y < m.WinBottom; y++)
    for (int x = m.WinLeft; x <= m.WinRight; x++) {
      int i = y * m.Cols + x;
      int below = i + m.Cols;
      Shown[i] = Shown[below];
      ShownChar[i] = ShownChar[below];
      ShownAttr[i] = ShownAttr[below];
    }
  if (!Layer.AnsiOut) {
    if (PlainY > 0)
      PlainY--;
    return;
  }
  if (WholeScreenWindow()) {
    // A line feed on the bottom row scrolls every kind of terminal alike.
    SyncCursor(0, m.Rows - 1, false);
    SyncAttr(TextAttribute);
    Out += '\n';
    for (int x = 0; x < m.Cols; x++)
      MarkShown((m.Rows - 1) * m.Cols + x);
    return;
  }
  // A part of the screen cannot be scrolled on every terminal: it is drawn
  // again.
  for (int y = m.WinTop; y <= m.WinBottom; y++)
    for (int x = m.WinLeft; x <= m.WinRight; x++)
      Shown[y * m.Cols + x] = 0;
  LookAgain = true;
}

// ---- Sending what changed -------------------------------------------------

static TRowPlanState TermState()
{
  TRowPlanState st;
  st.Cursor = TermCursor == tcKnown            ? rpCursorKnown
              : TermCursor == tcAfterLastColumn ? rpAfterLastColumn
                                                : rpCursorUnknown;
  st.X = TermCursor == tcAfterLastColumn ? TermX - 1 : TermX;
  st.Y = TermY;
  st.PenKnown = TermAttrKnown;
  st.Pen = TermAttr;
  return st;
}

static void SetTermState(const TRowPlanState& st)
{
  TermCursor = st.Cursor == rpCursorKnown       ? tcKnown
               : st.Cursor == rpAfterLastColumn ? tcAfterLastColumn
                                                : tcUnknown;
  TermX = st.Cursor == rpAfterLastColumn ? st.X + 1 : st.X;
  TermY = st.Y;
  TermAttrKnown = st.PenKnown;
  TermAttr = st.Pen;
}

// The rows sent in order over the looks the terminal shows; at moves on.
// Planning stops once out has grown to limit: such a plan loses anyway.
static void PlanRows(const std::vector<int>& rows, const std::vector<uint32_t>& looks,
                     TRowPlanState& at, std::string& out, size_t limit = SIZE_MAX)
{
  const int cols = Model.Cols;
  for (int y : rows) {
    if (out.size() >= limit)
      return;
    int from = y * cols;
    TRowPlanRow row = {
        cols,         y,           y == Model.Rows - 1, &Model.Char[from], &Model.Attr[from],
        &looks[from], GlyphLength, AppendGlyph};
    PlanRow(row, at, out);
  }
}

// The terminal now shows row y as ScreenCopy has it, but a character that
// cannot go to the bottom-right cell.
static void MarkRowShown(int y)
{
  int corner = Model.Cols * Model.Rows - 1;
  for (int i = y * Model.Cols; i < (y + 1) * Model.Cols; i++)
    if (i != corner || Model.Char[i] == ' ' || CellRight(i))
      MarkShown(i);
}

// Makes the terminal show ScreenCopy: each row the program wrote (every row
// when the terminal's picture was forgotten) that differs goes out, or,
// when a clear in the commonest blank and the rest drawn over it is
// shorter, that.
void SendChanges()
{
  if (!Layer.AnsiOut)
    return;
  const int cols = Model.Cols, rows = Model.Rows;
  std::vector<int> wrongRows;
  std::vector<uint32_t> looks(static_cast<size_t>(cols) * rows, kLookUnknown);
  int wrong = 0;
  for (int y = 0; y < rows; y++) {
    if (!LookAgain && !Model.RowChanged[y])
      continue;
    Model.RowChanged[y] = 0;
    int before = wrong;
    for (int i = y * cols; i < (y + 1) * cols; i++) {
      looks[i] = ShownLook(i);
      wrong += looks[i] != CellLookOf(Model.Char[i], Model.Attr[i]);
    }
    if (wrong > before)
      wrongRows.push_back(y);
  }
  LookAgain = false;
  if (wrong == 0)
    return;
  TRowPlanState at = TermState();
  std::string sent;
  PlanRows(wrongRows, looks, at, sent);
  if (wrong > cols) {
    int blanks[256] = {0};
    for (int i = 0; i < cols * rows; i++)
      if (Model.Char[i] == ' ')
        blanks[Model.Attr[i]]++;
    uint8_t attr = static_cast<uint8_t>(std::max_element(blanks, blanks + 256) - blanks);
    std::string cleared = SgrText(TermAttrKnown, TermAttr, attr) + "\x1b[H\x1b[2J";
    // Every cell the clear leaves wrong costs a byte at least.
    size_t least = cleared.size();
    const uint32_t blank = CellLookOf(' ', attr);
    for (int i = 0; i < cols * rows; i++)
      least += CellLookOf(Model.Char[i], Model.Attr[i]) != blank;
    if (least < sent.size()) {
      TRowPlanState home = {rpCursorKnown, 0, 0, true, attr};
      std::vector<uint32_t> blanked(looks.size(), blank);
      std::vector<int> all(rows);
      for (int y = 0; y < rows; y++)
        all[y] = y;
      PlanRows(all, blanked, home, cleared, sent.size());
      if (cleared.size() < sent.size()) {
        std::fill(Shown.begin(), Shown.end(), 1);
        std::fill(ShownChar.begin(), ShownChar.end(), ' ');
        std::fill(ShownAttr.begin(), ShownAttr.end(), attr);
        wrongRows = all;
        sent.swap(cleared);
        at = home;
      }
    }
  }
  Out += sent;
  for (int y : wrongRows)
    MarkRowShown(y);
  SetTermState(at);
}

// A sequence the layer does not know goes to the terminal as it is. Those
// that cannot move the cursor, change colours or cells leave the terminal's
// picture standing; after any other, nothing about the terminal is assumed.
void PassThrough(const std::string& seq)
{
  if (!Layer.AnsiOut)
    return;
  SendChanges();  // what was written before it goes out before it
  Out += seq;
  bool harmless = false;
  if (seq.size() == 3 && (seq[1] == '(' || seq[1] == ')'))
    harmless = true;  // character set choice
  if (seq.size() >= 3 && seq[1] == '[') {
    char final = seq.back();
    bool priv = seq[2] == '?' || seq[2] == '>' || seq[2] == '=';
    if (final == 'n' || final == 'c' || (priv && (final == 'h' || final == 'l')))
      harmless = true;
  }
  if (!harmless)
    ForgetTerminal();
}

void SendBell()
{
  if (!Layer.AnsiOut)
    return;
  SendChanges();
  Out += '\a';
}

// ---- Flushing ----------------------------------------------------------------

// A line with no terminal driver on it gets CR LF for every bare LF.
static void AddCarriageReturns(std::string& s)
{
  std::string t;
  t.reserve(s.size() + 16);
  bool cr = LastWasCR;
  for (char c : s) {
    if (c == '\n' && !cr)
      t += '\r';
    t += c;
    cr = c == '\r';
  }
  s.swap(t);
}

void FlushOut()
{
  Pending = false;
  if (Layer.Gone) {
    Out.clear();
    return;
  }
  SendChanges();
  if (Layer.AnsiOut)
    SyncCursor(Model.CurX, Model.CurY, false);
  if (Out.empty())
    return;
  if (Layer.CrLf)
    AddCarriageReturns(Out);
  LastWasCR = Out.back() == '\r';
  Layer.Backend->Write(Out);
  Out.clear();
  SentAny = true;
  NextTick = Layer.Backend->Now() + kTickMs;
}

// After text: a long run goes out in parts, and output that has waited a
// tick goes out.
void FlushIfDue()
{
  if (Out.size() > 65536) {
    FlushOut();
    return;
  }
  uint64_t now = Layer.Backend->Now();
  if (!Pending) {
    Pending = true;
    PendingSince = now;
  } else if (now >= PendingSince + kTickMs && now >= NextTick) {
    FlushOut();
  }
}

void FlushForPause(uint64_t ms)
{
  if (ms >= kTickMs || Layer.Backend->Now() >= NextTick)
    FlushOut();
}

uint64_t NextOutputTick()
{
  return NextTick;
}

void FlushFirstScreen()
{
  if (!SentAny)
    FlushOut();
}

void SendRaw(const std::string& text)
{
  if (Layer.Gone || text.empty())
    return;
  std::string s = text;
  if (Layer.CrLf)
    AddCarriageReturns(s);
  LastWasCR = s.back() == '\r';
  Layer.Backend->Write(s);
}

void FinishOutput()
{
  if (!Layer.Gone)
    SendChanges();  // before the colour is put back
  if (!Layer.Gone && Layer.AnsiOut && TermAttrKnown && TermAttr != 7)
    SyncAttr(7);
  if (!Layer.AnsiOut && PlainX > 0) {
    Out += '\n';
    PlainX = 0;
  }
  FlushOut();
}

std::string TakeCollected()
{
  if (!Layer.Gone)
    SendChanges();
  std::string s;
  s.swap(Out);
  return s;
}

bool PlainLineOpen()
{
  return PlainX > 0;
}

void TextWrittenPast()
{
  PlainX = 0;
  TermAttrKnown = false;
}

void TermCursorAt(int x, int y)
{
  TermX = x;
  TermY = y;
  TermCursor = tcKnown;
}

void SizeTermPicture()
{
  int cells = Model.Cols * Model.Rows;
  Shown.assign(cells, 0);
  ShownChar.assign(cells, ' ');
  ShownAttr.assign(cells, 7);
  LookAgain = true;
}

void ResetEncoder()
{
  SentAny = false;
  NextTick = 0;
  Pending = false;
  PendingSince = 0;
  LastWasCR = false;
  TermCursor = tcUnknown;
  TermAttrKnown = false;
  Out.clear();
  PlainX = PlainY = 0;
}
