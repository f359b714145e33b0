// Console layer. Three pictures are kept apart here:
//  - the program's: cursor, TextAttribute, window and ScreenCopy, changed at
//    once by everything the program writes;
//  - the terminal's: where its cursor stands, which attribute it writes in,
//    and what each cell is known to show;
//  - the collected output that turns the second into the first.
// Cells go out at every wait (and before a sequence passed through), each
// cell that the terminal does not already show as ScreenCopy has it, once:
// a frame that draws over itself costs only its last picture. Cursor moves
// and colour changes go out only before a character, and at every wait.
#include "term/console.h"

#include "base/fatal.h"
#include "term/cp437.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include <fcntl.h>
#include <strings.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

uint8_t TextAttribute = 7;

// ---- Module state -----------------------------------------------------

// The program's picture. Coordinates are 0-based screen cells here; the
// public routines speak 1-based, window-relative.
static int Cols = 80;
static int Rows = 25;
static std::vector<uint8_t> CellChar;
static std::vector<uint8_t> CellAttr;
static int CurX = 0;
static int CurY = 0;
static int WinLeft = 0;
static int WinTop = 0;
static int WinRight = 79;
static int WinBottom = 24;
static int SavedX = 0;
static int SavedY = 0;

// The terminal's picture. Shown[i] is set when the terminal is known to show
// ShownChar[i] in ShownAttr[i]; the cell is right when ScreenCopy holds the
// same.
enum { tcUnknown, tcKnown, tcAfterLastColumn };
static std::vector<uint8_t> Shown;
static std::vector<uint8_t> ShownChar;
static std::vector<uint8_t> ShownAttr;
static bool CellsChanged = true;  // since the last sending: look at them all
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

// How the program's output is being read: the escape sequence in progress.
enum { psText, psEscape, psEscapeMore, psCsi, psCsiDrop };
static int ParseState = psText;
static std::string ParseSeq;

// Modes.
static bool Started = false;
static bool TestMode = false;
static bool AnsiOut = true;  // stdout is a terminal: moves and colours go out
static bool Utf8 = false;
static int PausePercent = 100;

// Keys: raw bytes not yet decoded, decoded keys (an extended key is 256 +
// its scan code), the scan code owed after a 0.
static std::string InBytes;
static std::deque<int> Keys;
static int PendingScan = -1;
static bool SkipAfterCR = false;
static bool InputEnded = false;
static uint64_t LastInputMs = 0;
// KeyWaiting asks the terminal at most once a millisecond: a full-speed art
// display tests for a key before every byte.
static uint64_t LastPollMs = UINT64_MAX;
static bool GotReport = false;
static int ReportRow = 0;
static int ReportCol = 0;

// Caller gone.
static void (*HangupHandler)() = nullptr;
static bool Gone = false;
static bool HandlerCalled = false;
static bool InHandler = false;
static volatile sig_atomic_t SignalGone = 0;
static int WakePipe[2] = {-1, -1};

// The terminal's settings as the program found them.
static int TtyFd = -1;
static struct termios SavedTermios;
static bool HaveSavedTermios = false;
static volatile sig_atomic_t RawOn = 0;
static bool Suspended = false;

// Test mode: the memory terminal and the virtual clock.
static std::string TestOut;
static std::string TestLiteral;
static uint64_t TestClock = 0;

static TConsoleStats Stats;

static int GlyphLength(uint8_t ch)
{
  if (!Utf8)
    return 1;
  uint32_t u = Cp437ToUnicode(ch);
  return u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
}

static void SendGlyph(uint8_t ch)
{
  if (Utf8 && ch >= 0x80)
    Out += Cp437ToUtf8(ch);
  else
    Out += static_cast<char>(ch);
}

// ---- Time ---------------------------------------------------------------

static uint64_t NowMs()
{
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// ---- The terminal's settings --------------------------------------------

static void PutTerminalBack()
{
  if (RawOn && HaveSavedTermios) {
    tcsetattr(TtyFd, TCSANOW, &SavedTermios);
    RawOn = 0;
  }
}

static void TakeTerminal()
{
  if (!HaveSavedTermios)
    return;
  struct termios raw = SavedTermios;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(TtyFd, TCSANOW, &raw) == 0)
    RawOn = 1;
}

// ---- Signals ------------------------------------------------------------

static void Wake()
{
  if (WakePipe[1] >= 0) {
    char b = 1;
    ssize_t n = write(WakePipe[1], &b, 1);
    (void)n;
  }
}

static void OnHangupSignal(int)
{
  SignalGone = 1;
  Wake();
}

static void OnBrokenPipe(int)
{
  // The write that caused it fails with EPIPE, which counts as a hangup.
}

// Interrupt and quit: put the terminal back and end as the signal would.
static void OnStopSignal(int sig)
{
  PutTerminalBack();
  signal(sig, SIG_DFL);
  raise(sig);
}

static const int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
static struct sigaction OldCrashAction[sizeof CrashSignals / sizeof CrashSignals[0]];

// A crash: put the terminal back, then let whatever handled the signal
// before (the default action, a sanitizer) have it.
static void OnCrashSignal(int sig)
{
  PutTerminalBack();
  for (size_t i = 0; i < sizeof CrashSignals / sizeof CrashSignals[0]; i++)
    if (CrashSignals[i] == sig)
      sigaction(sig, &OldCrashAction[i], nullptr);
  raise(sig);
}

static void CatchSignal(int sig, void (*handler)(int), struct sigaction* old = nullptr)
{
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a wait must wake up
  sigaction(sig, &sa, old);
}

static void InstallSignals()
{
  CatchSignal(SIGHUP, OnHangupSignal);
  CatchSignal(SIGTERM, OnHangupSignal);
  CatchSignal(SIGPIPE, OnBrokenPipe);
  CatchSignal(SIGINT, OnStopSignal);
  CatchSignal(SIGQUIT, OnStopSignal);
  for (size_t i = 0; i < sizeof CrashSignals / sizeof CrashSignals[0]; i++)
    CatchSignal(CrashSignals[i], OnCrashSignal, &OldCrashAction[i]);
}

// ---- Writing to the terminal --------------------------------------------

static void WriteAll(const std::string& data)
{
  size_t done = 0;
  while (done < data.size() && !Gone) {
    ssize_t n = write(STDOUT_FILENO, data.data() + done, data.size() - done);
    Stats.WriteCalls++;
    if (n > 0) {
      done += n;
      Stats.BytesOut += n;
    } else if (n < 0 && errno == EINTR) {
      if (SignalGone)
        Gone = true;
    } else if (n < 0 && errno == EAGAIN) {
      struct pollfd p = {STDOUT_FILENO, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      Gone = true;  // EIO, EPIPE and the like: nobody is listening
    }
  }
}

// ---- Cursor moves and colours -------------------------------------------

static void AppendNumber(std::string& s, int n)
{
  char buf[16];
  snprintf(buf, sizeof buf, "%d", n);
  s += buf;
}

static std::string CursorPosition(int x, int y)
{
  std::string s = "\x1b[";
  if (x > 0 || y > 0)
    AppendNumber(s, y + 1);
  if (x > 0) {
    s += ';';
    AppendNumber(s, x + 1);
  }
  s += 'H';
  return s;
}

static std::string Relative(int n, char final)
{
  std::string s = "\x1b[";
  if (n > 1)
    AppendNumber(s, n);
  s += final;
  return s;
}

static bool CellRight(int i)
{
  return Shown[i] && ShownChar[i] == CellChar[i] && ShownAttr[i] == CellAttr[i];
}

static void MarkShown(int i)
{
  Shown[i] = 1;
  ShownChar[i] = CellChar[i];
  ShownAttr[i] = CellAttr[i];
}

// The cells from..to-1 of row y sent again move the cursor over them, when
// the terminal already shows them in the attribute it stands at.
static bool CanResend(int from, int to, int y, std::string* text)
{
  if (!TermAttrKnown)
    return false;
  for (int x = from; x < to; x++) {
    int i = y * Cols + x;
    if (!CellRight(i) || CellAttr[i] != TermAttr)
      return false;
  }
  if (text) {
    std::string saved;
    saved.swap(Out);
    for (int x = from; x < to; x++)
      SendGlyph(CellChar[y * Cols + x]);
    text->swap(Out);
    Out.swap(saved);
  }
  return true;
}

static int ResendCost(int from, int to, int y)
{
  if (to - from > 4 || !CanResend(from, to, y, nullptr))
    return 1000;
  int cost = 0;
  for (int x = from; x < to; x++)
    cost += GlyphLength(CellChar[y * Cols + x]);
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
    consider(Relative(x - tx, 'C'));
    if (ResendCost(tx, x, y) < bestCost) {
      std::string text;
      CanResend(tx, x, y, &text);
      consider(text);
    }
  } else {
    consider(Relative(tx - x, 'D'));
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
  if (!AnsiOut)
    return;
  if (TermCursor == tcKnown && TermX == x && TermY == y)
    return;
  if (TermCursor == tcAfterLastColumn && forGlyph && x == 0 && y == TermY + 1)
    return;
  std::string move = CursorPosition(x, y);
  if (TermCursor == tcKnown) {
    // Some BBS packages turn a line feed into CR LF on its way out, so a
    // line feed only ever follows a carriage return here.
    int dy = y - TermY;
    std::string relative;
    if (dy > 0 && dy <= 3 && x == 0) {
      relative = "\r";
      relative.append(dy, '\n');
    } else if (dy > 0)
      relative = Relative(dy, 'B') + HorizontalMove(TermX, x, y);
    else if (dy < 0)
      relative = Relative(-dy, 'A') + HorizontalMove(TermX, x, y);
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

const char AnsiColourDigits[9] = "04261537";

static void SyncAttr(uint8_t a)
{
  if (!AnsiOut || (TermAttrKnown && TermAttr == a))
    return;
  std::string reset = "0";
  if (a & 0x08)
    reset += ";1";
  if (a & 0x80)
    reset += ";5";
  if ((a & 7) != 7) {
    reset += ";3";
    reset += AnsiColourDigits[a & 7];
  }
  if ((a >> 4) & 7) {
    reset += ";4";
    reset += AnsiColourDigits[(a >> 4) & 7];
  }
  std::string params = reset;
  uint8_t t = TermAttr;
  if (TermAttrKnown && !((t & 0x08) && !(a & 0x08)) && !((t & 0x80) && !(a & 0x80))) {
    std::string step;
    auto add = [&](const std::string& p) {
      if (!step.empty())
        step += ';';
      step += p;
    };
    if ((a & 0x08) && !(t & 0x08))
      add("1");
    if ((a & 0x80) && !(t & 0x80))
      add("5");
    if ((a & 7) != (t & 7))
      add(std::string("3") + AnsiColourDigits[a & 7]);
    if (((a >> 4) & 7) != ((t >> 4) & 7))
      add(std::string("4") + AnsiColourDigits[(a >> 4) & 7]);
    if (step.size() < params.size())
      params = step;
  }
  Out += "\x1b[" + params + "m";
  TermAttrKnown = true;
  TermAttr = a;
}

static void ForgetTerminal()
{
  TermCursor = tcUnknown;
  TermAttrKnown = false;
  std::fill(Shown.begin(), Shown.end(), 0);
  CellsChanged = true;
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
  SendGlyph(CellChar[y * Cols + x]);
  PlainX = x + 1;
}

// Sends cell (x, y) as ScreenCopy has it. Never the bottom-right cell of the
// screen: writing there scrolls some terminals and not others.
static void SendCell(int x, int y)
{
  int i = y * Cols + x;
  if (!AnsiOut) {
    SendPlain(x, y);
    return;
  }
  SyncCursor(x, y, true);
  SyncAttr(CellAttr[i]);
  SendGlyph(CellChar[i]);
  MarkShown(i);
  TermCursor = x == Cols - 1 ? tcAfterLastColumn : tcKnown;
  TermX = x + 1;
  TermY = y;
}

static void SetCell(int x, int y, uint8_t ch, uint8_t attr)
{
  int i = y * Cols + x;
  if (CellChar[i] != ch || CellAttr[i] != attr) {
    CellChar[i] = ch;
    CellAttr[i] = attr;
    CellsChanged = true;
  }
}

// Blanks columns x1..x2 of row y in TextAttribute.
static void ClearCells(int x1, int x2, int y)
{
  for (int x = x1; x <= x2; x++)
    SetCell(x, y, ' ', TextAttribute);
}

static bool WholeScreenWindow()
{
  return WinLeft == 0 && WinTop == 0 && WinRight == Cols - 1 && WinBottom == Rows - 1;
}

static void ClearWindow()
{
  for (int y = WinTop; y <= WinBottom; y++)
    ClearCells(WinLeft, WinRight, y);
  CurX = WinLeft;
  CurY = WinTop;
}

// Moves the window's rows up by one and blanks its bottom row.
static void ScrollWindow()
{
  for (int y = WinTop; y < WinBottom; y++)
    for (int x = WinLeft; x <= WinRight; x++) {
      int i = y * Cols + x;
      int below = i + Cols;
      CellChar[i] = CellChar[below];
      CellAttr[i] = CellAttr[below];
      Shown[i] = Shown[below];
      ShownChar[i] = ShownChar[below];
      ShownAttr[i] = ShownAttr[below];
    }
  for (int x = WinLeft; x <= WinRight; x++) {
    int i = WinBottom * Cols + x;
    CellChar[i] = ' ';
    CellAttr[i] = TextAttribute;
  }
  CellsChanged = true;
  if (!AnsiOut) {
    if (PlainY > 0)
      PlainY--;
    return;
  }
  if (WholeScreenWindow()) {
    // A line feed on the bottom row scrolls every kind of terminal alike.
    SyncCursor(0, Rows - 1, false);
    SyncAttr(TextAttribute);
    Out += '\n';
    for (int x = 0; x < Cols; x++)
      MarkShown((Rows - 1) * Cols + x);
    return;
  }
  // A part of the screen cannot be scrolled on every terminal: it is drawn
  // again.
  for (int y = WinTop; y <= WinBottom; y++)
    for (int x = WinLeft; x <= WinRight; x++)
      Shown[y * Cols + x] = 0;
  CellsChanged = true;
}

static void LineFeed()
{
  CurX = WinLeft;
  if (CurY == WinBottom)
    ScrollWindow();
  else
    CurY++;
}

// One character in TextAttribute at the cursor; the cursor moves on,
// wrapping at the window's right edge and scrolling after its last cell.
static void PutGlyph(uint8_t ch)
{
  SetCell(CurX, CurY, ch, TextAttribute);
  // Plain output is a stream: it goes out as it comes.
  if (!AnsiOut)
    SendPlain(CurX, CurY);
  if (CurX == WinRight && CurY == WinBottom) {
    ScrollWindow();
    CurX = WinLeft;
    return;
  }
  if (CurX == WinRight) {
    CurX = WinLeft;
    CurY++;
  } else {
    CurX++;
  }
}

// ---- Sending what changed -------------------------------------------------

// Blanks from column x to the end of row y with one erase, when all of them
// are to be blanks in one attribute and enough of them are wrong to pay for
// it (the bottom-right cell can be blanked no other way).
static bool EraseRowEnd(int x, int y)
{
  int from = y * Cols + x;
  int end = (y + 1) * Cols;
  uint8_t attr = CellAttr[from];
  int wrong = 0;
  for (int i = from; i < end; i++) {
    if (CellChar[i] != ' ' || CellAttr[i] != attr)
      return false;
    wrong += !CellRight(i);
  }
  bool corner = y == Rows - 1 && !CellRight(end - 1);
  if (wrong < 4 && !corner)
    return false;
  SyncCursor(x, y, false);
  SyncAttr(attr);
  Out += "\x1b[K";
  for (int i = from; i < end; i++)
    MarkShown(i);
  return true;
}

// When most of the screen is wrong, a clear in the commonest blank and the
// rest drawn over it is cheaper than going cell by cell.
static void ClearWhenCheaper(int wrong)
{
  int blanks[256] = {0};
  for (int i = 0; i < Cols * Rows; i++)
    if (CellChar[i] == ' ')
      blanks[CellAttr[i]]++;
  int attr = static_cast<int>(std::max_element(blanks, blanks + 256) - blanks);
  int left = Cols * Rows - blanks[attr];
  if (left + 16 >= wrong)
    return;
  SyncAttr(static_cast<uint8_t>(attr));
  Out += "\x1b[H\x1b[2J";
  TermCursor = tcKnown;
  TermX = 0;
  TermY = 0;
  std::fill(Shown.begin(), Shown.end(), 1);
  std::fill(ShownChar.begin(), ShownChar.end(), ' ');
  std::fill(ShownAttr.begin(), ShownAttr.end(), static_cast<uint8_t>(attr));
}

// Makes the terminal show ScreenCopy, row by row. Never the bottom-right
// cell's character: writing there scrolls some terminals and not others.
static void SendChanges()
{
  if (!AnsiOut)
    return;
  if (!CellsChanged)
    return;
  CellsChanged = false;
  int wrong = 0;
  for (int i = 0; i < Cols * Rows; i++)
    wrong += !CellRight(i);
  if (wrong == 0)
    return;
  if (wrong > Cols)
    ClearWhenCheaper(wrong);
  for (int y = 0; y < Rows; y++)
    for (int x = 0; x < Cols; x++) {
      int i = y * Cols + x;
      if (CellRight(i))
        continue;
      if (CellChar[i] == ' ' && EraseRowEnd(x, y))
        break;
      if (x == Cols - 1 && y == Rows - 1)
        continue;
      SendCell(x, y);
    }
}

// ---- Reading the program's output ---------------------------------------

// A sequence the layer does not know goes to the terminal as it is. Those
// that cannot move the cursor, change colours or cells leave the terminal's
// picture standing; after any other, nothing about the terminal is assumed.
static void PassThrough(const std::string& seq)
{
  if (!AnsiOut)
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

static std::vector<int> CsiParams(const std::string& text)
{
  std::vector<int> params;
  int n = 0;
  bool any = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (n < 10000)
        n = n * 10 + (c - '0');
      any = true;
    } else if (c == ';') {
      params.push_back(any ? n : 0);
      n = 0;
      any = false;
    }
  }
  params.push_back(any ? n : 0);
  return params;
}

static void SetAttributes(const std::vector<int>& params)
{
  for (int p : params) {
    if (p == 0)
      TextAttribute = 7;
    else if (p == 1)
      TextAttribute |= 0x08;
    else if (p == 5)
      TextAttribute |= 0x80;
    else if (p >= 30 && p <= 37)
      TextAttribute = (TextAttribute & 0xF8) | PcColourOf(p - 30);
    else if (p >= 40 && p <= 47)
      TextAttribute = (TextAttribute & 0x8F) | (PcColourOf(p - 40) << 4);
  }
}

static void EraseInLine(int mode)
{
  if (mode == 0)
    ClearCells(CurX, WinRight, CurY);
  else if (mode == 1)
    ClearCells(WinLeft, CurX, CurY);
  else if (mode == 2)
    ClearCells(WinLeft, WinRight, CurY);
}

static void EraseInWindow(int mode)
{
  if (mode == 0) {
    ClearCells(CurX, WinRight, CurY);
    for (int y = CurY + 1; y <= WinBottom; y++)
      ClearCells(WinLeft, WinRight, y);
  } else if (mode == 1) {
    for (int y = WinTop; y < CurY; y++)
      ClearCells(WinLeft, WinRight, y);
    ClearCells(WinLeft, CurX, CurY);
  } else if (mode == 2) {
    ClearWindow();
  }
}

static void RunCsi(const std::string& seq)
{
  // seq is ESC [ parameters [intermediates] final
  char final = seq.back();
  std::string body = seq.substr(2, seq.size() - 3);
  bool plain = true;
  for (char c : body)
    if (!((c >= '0' && c <= '9') || c == ';'))
      plain = false;
  if (!plain) {
    PassThrough(seq);
    return;
  }
  std::vector<int> p = CsiParams(body);
  int n = p[0] > 0 ? p[0] : 1;
  switch (final) {
    case 'A': CurY = std::max(WinTop, CurY - n); break;
    case 'B': CurY = std::min(WinBottom, CurY + n); break;
    case 'C': CurX = std::min(WinRight, CurX + n); break;
    case 'D': CurX = std::max(WinLeft, CurX - n); break;
    case 'H':
    case 'f': {
      int row = p[0] > 0 ? p[0] : 1;
      int col = p.size() > 1 && p[1] > 0 ? p[1] : 1;
      CurY = std::min(WinTop + row - 1, WinBottom);
      CurX = std::min(WinLeft + col - 1, WinRight);
      break;
    }
    case 'J': EraseInWindow(p[0]); break;
    case 'K': EraseInLine(p[0]); break;
    case 'm': SetAttributes(p); break;
    case 's': SavedX = CurX; SavedY = CurY; break;
    case 'u':
      CurX = std::min(std::max(SavedX, WinLeft), WinRight);
      CurY = std::min(std::max(SavedY, WinTop), WinBottom);
      break;
    default: PassThrough(seq); break;
  }
}

static void FeedByte(uint8_t b);

static void FeedText(uint8_t b)
{
  switch (b) {
    case 27: ParseState = psEscape; ParseSeq.assign(1, '\x1b'); break;
    case '\r': CurX = WinLeft; break;
    case '\n': LineFeed(); break;
    case '\b': if (CurX > WinLeft) CurX--; break;
    case 7:
      if (AnsiOut) {
        SendChanges();
        Out += '\a';
      }
      break;
    default:
      // Other control bytes would move or not move the cursor depending
      // on the terminal; they are dropped.
      if (b >= 32 && b != 127)
        PutGlyph(b);
      break;
  }
}

static void FeedByte(uint8_t b)
{
  switch (ParseState) {
    case psText:
      FeedText(b);
      break;
    case psEscape:
      if (b == '[') {
        ParseState = psCsi;
        ParseSeq += '[';
      } else if (b == '7') {
        SavedX = CurX;
        SavedY = CurY;
        ParseState = psText;
      } else if (b == '8') {
        CurX = std::min(std::max(SavedX, WinLeft), WinRight);
        CurY = std::min(std::max(SavedY, WinTop), WinBottom);
        ParseState = psText;
      } else if (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X') {
        // Control strings (titles, key definitions, clipboard) could make
        // the terminal do things; the introducer is dropped and the rest
        // shows as text.
        ParseState = psText;
      } else if (b >= 0x20 && b <= 0x2F) {
        ParseSeq += static_cast<char>(b);
        ParseState = psEscapeMore;
      } else if (b >= 0x30 && b <= 0x7E) {
        ParseSeq += static_cast<char>(b);
        ParseState = psText;
        PassThrough(ParseSeq);
      } else {
        ParseState = psText;
        FeedText(b);
      }
      break;
    case psEscapeMore:
      if (b >= 0x20 && b <= 0x2F && ParseSeq.size() < 16) {
        ParseSeq += static_cast<char>(b);
      } else if (b >= 0x30 && b <= 0x7E) {
        ParseSeq += static_cast<char>(b);
        ParseState = psText;
        PassThrough(ParseSeq);
      } else {
        ParseState = psText;
        FeedText(b);
      }
      break;
    case psCsi:
    case psCsiDrop:
      if (b >= 0x20 && b <= 0x3F) {
        ParseSeq += static_cast<char>(b);
        if (ParseSeq.size() > 64)
          ParseState = psCsiDrop;  // absurdly long: dropped whole
      } else if (b >= 0x40 && b <= 0x7E) {
        ParseSeq += static_cast<char>(b);
        bool drop = ParseState == psCsiDrop;
        ParseState = psText;
        if (!drop)
          RunCsi(ParseSeq);
      } else {
        ParseState = psText;
        FeedText(b);
      }
      break;
  }
}

// ---- Start and end --------------------------------------------------------

static void SizeModel(int cols, int rows)
{
  Cols = cols;
  Rows = rows;
  CellChar.assign(Cols * Rows, ' ');
  CellAttr.assign(Cols * Rows, 7);
  Shown.assign(Cols * Rows, 0);
  ShownChar.assign(Cols * Rows, ' ');
  ShownAttr.assign(Cols * Rows, 7);
  CellsChanged = true;
  WinLeft = 0;
  WinTop = 0;
  WinRight = Cols - 1;
  WinBottom = Rows - 1;
  CurX = CurY = 0;
  SavedX = SavedY = 0;
}

static void ResetState()
{
  TextAttribute = 7;
  SizeModel(80, 25);
  TermCursor = tcUnknown;
  TermAttrKnown = false;
  Out.clear();
  PlainX = PlainY = 0;
  ParseState = psText;
  ParseSeq.clear();
  AnsiOut = true;
  Utf8 = false;
  PausePercent = 100;
  InBytes.clear();
  Keys.clear();
  PendingScan = -1;
  SkipAfterCR = false;
  InputEnded = false;
  GotReport = false;
  HangupHandler = nullptr;
  Gone = false;
  HandlerCalled = false;
  InHandler = false;
  SignalGone = 0;
  Stats = TConsoleStats{};
  TestOut.clear();
  TestLiteral.clear();
  TestClock = 0;
}

static void ReadInput();
static void DecodeInput(bool final);

static void DoneAtExit()
{
  DoneConsole();
}

static bool EnvNumber(const char* name, long& value)
{
  const char* s = getenv(name);
  if (!s || !*s)
    return false;
  char* end = nullptr;
  errno = 0;
  long v = strtol(s, &end, 10);
  if (errno || *end)
    return false;
  value = v;
  return true;
}

// BRENNICK_TRACE, a file descriptor number or a file path: at every wait
// one line goes there, the wait's kind, its milliseconds and the counters
// so far, so a benchmark can cut the terminal stream into frames. Looked
// at once; costs one test per wait when unset.
static void TraceWait(const char* kind, int ms)
{
  static int traceFd = -2;
  if (traceFd == -1)
    return;
  if (traceFd == -2) {
    traceFd = -1;
    const char* name = getenv("BRENNICK_TRACE");
    long fd;
    if (EnvNumber("BRENNICK_TRACE", fd))
      traceFd = fd >= 0 && fd < 65536 && fcntl(static_cast<int>(fd), F_GETFD) >= 0 ? static_cast<int>(fd) : -1;
    else if (name && *name)
      traceFd = open(name, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (traceFd < 0)
      return;
    fcntl(traceFd, F_SETFD, FD_CLOEXEC);  // not handed to external commands
  }
  char line[160];
  int n = snprintf(line, sizeof line, "%s %d %llu %llu %llu %llu\n", kind, ms,
                   static_cast<unsigned long long>(Stats.BytesIn),
                   static_cast<unsigned long long>(Stats.BytesOut),
                   static_cast<unsigned long long>(Stats.WriteCalls),
                   static_cast<unsigned long long>(Stats.Waits));
  ssize_t done = write(traceFd, line, n);
  (void)done;
}

static void ReportRunError(const std::string& kind, const std::string& text, uintptr_t where);

// The layers below report run-time errors and flush before waits through
// the console once it runs.
static void InstallHooks()
{
  SetRunErrorHandler(ReportRunError);
  SetBeforeWaitHandler(FlushConsole);
}

void InitConsole()
{
  if (Started)
    return;
  Started = true;
  InstallHooks();
  long percent;
  if (EnvNumber("BRENNICK_PAUSE_PERCENT", percent))
    PausePercent = percent < 0 ? 0 : percent > 100 ? 100 : static_cast<int>(percent);
  const char* charset = getenv("BRENNICK_CHARSET");
  if (charset && (strcasecmp(charset, "utf8") == 0 || strcasecmp(charset, "utf-8") == 0))
    Utf8 = true;

  AnsiOut = isatty(STDOUT_FILENO);
  int cols = 80, rows = 25;
  struct winsize ws;
  if (AnsiOut && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    cols = std::min<int>(ws.ws_col, 500);
    rows = std::min<int>(ws.ws_row, 500);
  }
  SizeModel(cols, rows);
  if (pipe(WakePipe) == 0) {
    for (int fd : WakePipe) {
      fcntl(fd, F_SETFD, FD_CLOEXEC);
      fcntl(fd, F_SETFL, O_NONBLOCK);
    }
  }
  InstallSignals();
  atexit(DoneAtExit);
  if (!AnsiOut)
    return;
  TtyFd = isatty(STDIN_FILENO) ? STDIN_FILENO : STDOUT_FILENO;
  if (tcgetattr(TtyFd, &SavedTermios) == 0) {
    HaveSavedTermios = true;
    TakeTerminal();
  }
  // Ask where the cursor is; a terminal that never answers costs a short,
  // bounded wait, and a late answer is taken out of the keys later.
  WriteAll("\x1b[6n");
  TraceWait("reply", 0);
  uint64_t deadline = NowMs() + 120;
  while (!GotReport && !Gone && !InputEnded && !SignalGone) {
    uint64_t now = NowMs();
    if (now >= deadline)
      break;
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(deadline - now)) > 0) {
      ReadInput();
      DecodeInput(false);
    }
  }
  if (GotReport) {
    CurX = TermX = std::min(std::max(ReportCol - 1, 0), Cols - 1);
    CurY = TermY = std::min(std::max(ReportRow - 1, 0), Rows - 1);
    TermCursor = tcKnown;
  }
}

static void FlushOut()
{
  if (Gone) {
    Out.clear();
    return;
  }
  SendChanges();
  if (AnsiOut)
    SyncCursor(CurX, CurY, false);
  if (Out.empty())
    return;
  if (TestMode) {
    TestOut += Out;
    Stats.BytesOut += Out.size();
    Stats.WriteCalls++;
  } else {
    WriteAll(Out);
  }
  Out.clear();
}

void DoneConsole()
{
  if (!Started || TestMode)
    return;
  if (!Gone)
    SendChanges();  // before the colour is put back
  if (!Gone && AnsiOut && TermAttrKnown && TermAttr != 7)
    SyncAttr(7);
  if (!AnsiOut && PlainX > 0) {
    Out += '\n';
    PlainX = 0;
  }
  FlushOut();
  TraceWait("exit", 0);
  PutTerminalBack();
}

static void EnsureStarted()
{
  if (!Started)
    InitConsole();
}

// ---- Caller gone -----------------------------------------------------------

static void TakeGonePath()
{
  Gone = true;
  Out.clear();
  if (!HandlerCalled) {
    HandlerCalled = true;
    if (HangupHandler) {
      InHandler = true;
      HangupHandler();
      InHandler = false;
    }
  }
  ConsoleQuit(0);
}

// Runs the caller-gone path when the caller has gone, except inside the
// hangup handler, which is let finish its work.
static void CheckGone()
{
  if (SignalGone)
    Gone = true;
  if (Gone && !InHandler)
    TakeGonePath();
}

void SetHangupHandler(void (*handler)())
{
  HangupHandler = handler;
}

bool CallerGone()
{
  return Gone || SignalGone;
}

// ---- Keys ------------------------------------------------------------------

static void ReadInput()
{
  char buf[512];
  ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  if (n > 0) {
    InBytes.append(buf, n);
    LastInputMs = NowMs();
  } else if (n == 0) {
    InputEnded = true;
    // A terminal in raw mode has no end of input but a hangup.
    if (isatty(STDIN_FILENO))
      Gone = true;
  } else if (errno != EINTR && errno != EAGAIN) {
    InputEnded = true;
    Gone = true;
  }
}

static void KeyFromCsi(const std::string& params, char final)
{
  if (final == 'R') {
    std::vector<int> p = CsiParams(params);
    if (p.size() == 2) {
      GotReport = true;
      ReportRow = p[0];
      ReportCol = p[1];
    }
    return;
  }
  for (char c : params)
    if (!((c >= '0' && c <= '9') || c == ';'))
      return;  // private and intermediate forms are no keys of ours
  switch (final) {
    case 'A': Keys.push_back(256 + kKeyUp); return;
    case 'B': Keys.push_back(256 + kKeyDown); return;
    case 'C': Keys.push_back(256 + kKeyRight); return;
    case 'D': Keys.push_back(256 + kKeyLeft); return;
    case 'H': Keys.push_back(256 + kKeyHome); return;
    case 'F':
    case 'K': Keys.push_back(256 + kKeyEnd); return;
    case '~': {
      int n = CsiParams(params)[0];
      if (n == 1 || n == 7)
        Keys.push_back(256 + kKeyHome);
      else if (n == 4 || n == 8)
        Keys.push_back(256 + kKeyEnd);
      else if (n == 5)
        Keys.push_back(256 + kKeyPageUp);
      else if (n == 6)
        Keys.push_back(256 + kKeyPageDown);
      return;
    }
  }
}

// Reads one escape sequence at InBytes[pos]. Returns the bytes used, or 0
// when the sequence is not complete yet.
static size_t DecodeEscape(size_t pos)
{
  size_t len = InBytes.size() - pos;
  if (len < 2)
    return 0;
  uint8_t second = InBytes[pos + 1];
  if (second == '[') {
    for (size_t j = pos + 2; j < InBytes.size(); j++) {
      uint8_t c = InBytes[j];
      if (j - pos > 32)
        return j - pos;  // too long for a key: dropped
      if (c >= 0x40 && c <= 0x7E) {
        KeyFromCsi(InBytes.substr(pos + 2, j - pos - 2), c);
        return j - pos + 1;
      }
      if (c < 0x20 || c > 0x3F)
        return j - pos;  // broken off: dropped up to here
    }
    return 0;
  }
  if (second == 'O') {
    if (len < 3)
      return 0;
    switch (InBytes[pos + 2]) {
      case 'A': Keys.push_back(256 + kKeyUp); break;
      case 'B': Keys.push_back(256 + kKeyDown); break;
      case 'C': Keys.push_back(256 + kKeyRight); break;
      case 'D': Keys.push_back(256 + kKeyLeft); break;
      case 'H': Keys.push_back(256 + kKeyHome); break;
      case 'F': Keys.push_back(256 + kKeyEnd); break;
      default: break;  // F1 to F4 and the keypad: dropped
    }
    return 3;
  }
  // Escape followed by anything else is the Escape key; the byte after it
  // is read on its own.
  Keys.push_back(kKeyEscape);
  return 1;
}

// Length of the UTF-8 sequence starting with lead, 0 for a stray byte.
static size_t Utf8Length(uint8_t lead)
{
  if (lead >= 0xC2 && lead <= 0xDF)
    return 2;
  if (lead >= 0xE0 && lead <= 0xEF)
    return 3;
  if (lead >= 0xF0 && lead <= 0xF4)
    return 4;
  return 0;
}

// Reads one UTF-8 character at InBytes[pos] as its CP437 key; one without
// a CP437 form is dropped, and so is a stray byte. Returns the bytes used,
// or 0 when the character is not complete yet.
static size_t DecodeUtf8(size_t pos)
{
  uint8_t lead = InBytes[pos];
  size_t need = Utf8Length(lead);
  if (need == 0)
    return 1;
  if (InBytes.size() - pos < need)
    return 0;
  uint32_t code = lead & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < need; k++) {
    uint8_t c = InBytes[pos + k];
    if ((c & 0xC0) != 0x80)
      return 1;
    code = (code << 6) | (c & 0x3F);
  }
  int ch = UnicodeToCp437(code);
  if (ch >= 32)
    Keys.push_back(ch);
  return need;
}

// Turns raw bytes into keys. final: no more bytes are coming for what is
// left unfinished, so a lone Escape is the Escape key and a broken sequence
// is dropped.
static void DecodeInput(bool final)
{
  size_t pos = 0;
  while (pos < InBytes.size()) {
    uint8_t b = InBytes[pos];
    if (SkipAfterCR) {
      SkipAfterCR = false;
      if (b == '\n' || b == 0) {
        pos++;
        continue;
      }
    }
    if (b == 27) {
      size_t used = DecodeEscape(pos);
      if (used == 0) {
        if (!final)
          break;
        if (InBytes.size() - pos == 1)
          Keys.push_back(kKeyEscape);
        pos = InBytes.size();
        break;
      }
      pos += used;
    } else if (b >= 0x80 && Utf8) {
      size_t used = DecodeUtf8(pos);
      if (used == 0) {
        if (!final)
          break;
        pos = InBytes.size();
        break;
      }
      pos += used;
    } else {
      pos++;
      if (b == '\r') {
        Keys.push_back(kKeyEnter);
        SkipAfterCR = true;
      } else if (b == '\n') {
        Keys.push_back(kKeyEnter);
      } else if (b == 127) {
        Keys.push_back(kKeyBackspace);
      } else if (b != 0) {
        Keys.push_back(b);
      }
    }
  }
  InBytes.erase(0, pos);
}

// How long an unfinished sequence may wait for its next byte.
static int TailWaitMs()
{
  return InBytes == "\x1b" ? 10 : 100;
}

static bool TailTimedOut()
{
  return !InBytes.empty() && NowMs() - LastInputMs >= static_cast<uint64_t>(TailWaitMs());
}

static int TakeKey()
{
  int k = Keys.front();
  Keys.pop_front();
  if (k >= 256) {
    PendingScan = k - 256;
    return 0;
  }
  return k;
}

// Waits up to ms (-1: for ever) for input or a signal; reads what came.
static void WaitForInput(int ms)
{
  struct pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {WakePipe[0], POLLIN, 0}};
  int n = poll(p, WakePipe[0] >= 0 ? 2 : 1, ms);
  if (n <= 0)
    return;
  if (p[1].revents & POLLIN) {
    char buf[16];
    while (read(WakePipe[0], buf, sizeof buf) > 0) {
    }
  }
  if (p[0].revents & (POLLIN | POLLHUP | POLLERR))
    ReadInput();
  if (p[0].revents & POLLNVAL) {
    InputEnded = true;
    Gone = true;
  }
}

bool KeyWaiting()
{
  EnsureStarted();
  CheckGone();
  if (PendingScan >= 0 || !Keys.empty())
    return true;
  if (TestMode) {
    DecodeInput(true);
    return !Keys.empty();
  }
  uint64_t now = NowMs();
  if (!InputEnded && now != LastPollMs) {
    LastPollMs = now;
    WaitForInput(0);
  }
  CheckGone();
  DecodeInput(InputEnded || TailTimedOut());
  return !Keys.empty();
}

int GetKey()
{
  EnsureStarted();
  CheckGone();
  if (PendingScan >= 0) {
    int k = PendingScan;
    PendingScan = -1;
    return k;
  }
  if (InHandler)
    ConsoleQuit(0);  // the hangup handler asked for a key there is none of
  Stats.Waits++;
  FlushOut();
  TraceWait("key", 0);
  CheckGone();
  for (;;) {
    if (!Keys.empty())
      return TakeKey();
    if (TestMode) {
      DecodeInput(true);
      if (Keys.empty())
        TakeGonePath();
      continue;
    }
    if (InputEnded) {
      DecodeInput(true);
      if (Keys.empty()) {
        Gone = true;
        TakeGonePath();
      }
      continue;
    }
    DecodeInput(false);
    if (!Keys.empty())
      continue;
    int wait = -1;
    if (!InBytes.empty()) {
      int64_t left = static_cast<int64_t>(LastInputMs + TailWaitMs()) - static_cast<int64_t>(NowMs());
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    WaitForInput(wait);
    CheckGone();
    if (TailTimedOut())
      DecodeInput(true);
  }
}

int ReadKey(bool& extended)
{
  int key = GetKey();
  extended = key == 0;
  return extended ? GetKey() : key;
}

void Pause(int ms)
{
  EnsureStarted();
  CheckGone();
  if (ms <= 0 || Gone)
    return;
  Stats.Waits++;
  FlushOut();
  TraceWait("pause", ms);
  CheckGone();
  uint64_t scaled = static_cast<uint64_t>(ms) * PausePercent / 100;
  if (TestMode) {
    TestClock += scaled;
    return;
  }
  uint64_t deadline = NowMs() + scaled;
  for (;;) {
    uint64_t now = NowMs();
    if (now >= deadline)
      break;
    int left = static_cast<int>(deadline - now);
    if (InputEnded) {
      struct pollfd p = {WakePipe[0], POLLIN, 0};
      poll(&p, WakePipe[0] >= 0 ? 1 : 0, left);
    } else {
      WaitForInput(left);
    }
    CheckGone();
  }
}

// ---- Public output ---------------------------------------------------------

void WriteText(const std::string& text)
{
  EnsureStarted();
  CheckGone();
  if (Gone)
    return;
  Stats.BytesIn += text.size();
  if (TestMode)
    TestLiteral += text;
  for (char c : text)
    FeedByte(static_cast<uint8_t>(c));
  if (Out.size() > 65536)
    FlushOut();
}

void WriteChar(char ch)
{
  WriteText(std::string(1, ch));
}

void FlushConsole()
{
  EnsureStarted();
  CheckGone();
  FlushOut();
  CheckGone();
}

void MoveCursor(int x, int y)
{
  EnsureStarted();
  if (x < 0 || y < 0 || x > WinRight - WinLeft + 1 || y > WinBottom - WinTop + 1)
    return;
  if (x > 0)
    CurX = WinLeft + x - 1;
  if (y > 0)
    CurY = WinTop + y - 1;
}

int CursorColumn()
{
  EnsureStarted();
  return CurX - WinLeft + 1;
}

int CursorRow()
{
  EnsureStarted();
  return CurY - WinTop + 1;
}

void ClearScreen()
{
  EnsureStarted();
  CheckGone();
  if (Gone)
    return;
  ClearWindow();
}

void SetWindow(int x1, int y1, int x2, int y2)
{
  EnsureStarted();
  if (x1 < 1 || y1 < 1 || x2 > Cols || y2 > Rows || x1 > x2 || y1 > y2)
    return;
  WinLeft = x1 - 1;
  WinTop = y1 - 1;
  WinRight = x2 - 1;
  WinBottom = y2 - 1;
  CurX = WinLeft;
  CurY = WinTop;
}

int WindowLeft() { EnsureStarted(); return WinLeft + 1; }
int WindowTop() { EnsureStarted(); return WinTop + 1; }
int WindowRight() { EnsureStarted(); return WinRight + 1; }
int WindowBottom() { EnsureStarted(); return WinBottom + 1; }
int ScreenWidth() { EnsureStarted(); return Cols; }
int ScreenHeight() { EnsureStarted(); return Rows; }

uint8_t ScreenCopyChar(int x, int y)
{
  EnsureStarted();
  if (x < 1 || y < 1 || x > Cols || y > Rows)
    return ' ';
  return CellChar[(y - 1) * Cols + (x - 1)];
}

uint8_t ScreenCopyAttr(int x, int y)
{
  EnsureStarted();
  if (x < 1 || y < 1 || x > Cols || y > Rows)
    return 7;
  return CellAttr[(y - 1) * Cols + (x - 1)];
}

void SetUtf8Output(bool on)
{
  EnsureStarted();
  // Keys are read in the same character set as the output is sent in.
  Utf8 = on;
}

TConsoleStats ConsoleStats()
{
  return Stats;
}

bool SeedFromEnvironment(uint32_t& seed)
{
  const char* s = getenv("BRENNICK_SEED");
  if (!s || !*s)
    return false;
  uint64_t v = 0;
  for (const char* p = s; *p; p++) {
    if (*p < '0' || *p > '9')
      return false;
    v = v * 10 + (*p - '0');
    if (v > UINT32_MAX)
      return false;
  }
  seed = static_cast<uint32_t>(v);
  return true;
}

// ---- Leaving ---------------------------------------------------------------

void ConsoleQuit(int code)
{
  if (TestMode) {
    FlushOut();
    throw TConsoleQuit{code};
  }
  DoneConsole();
  exit(code);
}

// Control bytes in a message that bypasses the layer are shown as "?".
static std::string Printable(const std::string& text)
{
  std::string s = text.substr(0, 255);
  for (char& c : s)
    if (static_cast<uint8_t>(c) < 32 || c == 127)
      c = '?';
  return s;
}

// The run-time error report through the layer: the terminal is put back
// first, so the lines are readable whatever the program had drawn.
static void ReportRunError(const std::string& kind, const std::string& text, uintptr_t where)
{
  EnsureStarted();
  std::string lineEnd = AnsiOut ? "\r\n" : "\n";
  std::string message;
  if (AnsiOut) {
    message = "\x1b[0m";
    if (CurX != WinLeft)
      message += lineEnd;
  } else if (PlainX > 0) {
    message = lineEnd;
  }
  message += RunErrorLocation(where) + lineEnd;
  message += Printable(kind) + ": " + Printable(text) + lineEnd;
  if (TestMode) {
    FlushOut();
    TestOut += message;
    throw TConsoleQuit{217};
  }
  FlushOut();
  PutTerminalBack();
  WriteAll(message);
  PlainX = 0;
  TermAttrKnown = false;
  exit(217);
}

void SuspendConsole()
{
  EnsureStarted();
  CheckGone();
  Stats.Waits++;
  FlushOut();
  TraceWait("command", 0);
  CheckGone();
  if (!TestMode)
    PutTerminalBack();
  Suspended = true;
}

void ResumeConsole()
{
  EnsureStarted();
  if (Suspended) {
    Suspended = false;
    if (!TestMode && HaveSavedTermios)
      TakeTerminal();
    // The command may have touched the terminal; assume nothing about it.
    ForgetTerminal();
  }
  CheckGone();
}

// ---- Test mode ---------------------------------------------------------------

void ConsoleTestBegin(int cols, int rows)
{
  ResetState();
  TestMode = true;
  Started = true;
  InstallHooks();
  SizeModel(std::max(cols, 1), std::max(rows, 1));
}

void ConsoleTestKeys(const std::string& bytes)
{
  InBytes += bytes;
}

std::string ConsoleTestTakeOutput()
{
  if (!Gone)
    SendChanges();
  std::string s = TestOut + Out;
  Stats.BytesOut += Out.size();
  TestOut.clear();
  Out.clear();
  return s;
}

std::string ConsoleTestTakeLiteral()
{
  std::string s;
  s.swap(TestLiteral);
  return s;
}

uint64_t ConsoleTestClock()
{
  return TestClock;
}

void ConsoleTestHangup()
{
  Gone = true;
}

void ConsoleTestPlainOutput()
{
  AnsiOut = false;
}

void ConsoleTestPausePercent(int percent)
{
  PausePercent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
}

void ConsoleTestEnd()
{
  ResetState();
  TestMode = false;
  Started = false;
}
