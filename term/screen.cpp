// The program's picture: ScreenCopy, the cursor, TextAttribute and the
// window, changed at once by everything the program writes; and the parser
// that reads the controls and escape sequences in that text. What the
// terminal must be sent to show the picture is the encoder's business.
#include "term/screen.h"

#include "term/console_internal.h"
#include "term/encoder.h"

#include <algorithm>

// Where \e[s and \e7 keep the cursor.
static int SavedX = 0;
static int SavedY = 0;

// How the program's output is being read: the escape sequence in progress.
enum { psText, psEscape, psEscapeMore, psCsi, psCsiDrop };
static int ParseState = psText;
static std::string ParseSeq;

// ---- The cells ----------------------------------------------------------------

static void SetCell(int x, int y, uint8_t ch, uint8_t attr)
{
  int i = y * Model.Cols + x;
  if (Model.Char[i] != ch || Model.Attr[i] != attr) {
    Model.Char[i] = ch;
    Model.Attr[i] = attr;
    Model.RowChanged[y] = 1;
  }
}

// Blanks columns x1..x2 of row y in TextAttribute.
static void ClearCells(int x1, int x2, int y)
{
  for (int x = x1; x <= x2; x++)
    SetCell(x, y, ' ', TextAttribute);
}

void ClearWindow()
{
  for (int y = Model.WinTop; y <= Model.WinBottom; y++)
    ClearCells(Model.WinLeft, Model.WinRight, y);
  Model.CurX = Model.WinLeft;
  Model.CurY = Model.WinTop;
}

// Moves the window's rows up by one and blanks its bottom row.
static void ScrollWindow()
{
  TScreenModel& m = Model;
  for (int y = m.WinTop; y < m.WinBottom; y++)
    for (int x = m.WinLeft; x <= m.WinRight; x++) {
      int i = y * m.Cols + x;
      m.Char[i] = m.Char[i + m.Cols];
      m.Attr[i] = m.Attr[i + m.Cols];
    }
  for (int x = m.WinLeft; x <= m.WinRight; x++) {
    int i = m.WinBottom * m.Cols + x;
    m.Char[i] = ' ';
    m.Attr[i] = TextAttribute;
  }
  for (int y = m.WinTop; y <= m.WinBottom; y++)
    m.RowChanged[y] = 1;
  TermScrolled();
}

static void LineFeed()
{
  Model.CurX = Model.WinLeft;
  if (Model.CurY == Model.WinBottom)
    ScrollWindow();
  else
    Model.CurY++;
}

// One character in TextAttribute at the cursor; the cursor moves on,
// wrapping at the window's right edge and scrolling after its last cell.
static void PutGlyph(uint8_t ch)
{
  TScreenModel& m = Model;
  SetCell(m.CurX, m.CurY, ch, TextAttribute);
  GlyphPut(m.CurX, m.CurY);
  if (m.CurX == m.WinRight && m.CurY == m.WinBottom) {
    ScrollWindow();
    m.CurX = m.WinLeft;
    return;
  }
  if (m.CurX == m.WinRight) {
    m.CurX = m.WinLeft;
    m.CurY++;
  } else {
    m.CurX++;
  }
}

// ---- Reading the program's output ----------------------------------------------

static void SetAttributes(const std::vector<int>& params)
{
  for (int p : params)
    TextAttribute = ApplySgrParameter(TextAttribute, p);
}

static void EraseInLine(int mode)
{
  if (mode == 0)
    ClearCells(Model.CurX, Model.WinRight, Model.CurY);
  else if (mode == 1)
    ClearCells(Model.WinLeft, Model.CurX, Model.CurY);
  else if (mode == 2)
    ClearCells(Model.WinLeft, Model.WinRight, Model.CurY);
}

static void EraseInWindow(int mode)
{
  if (mode == 0) {
    ClearCells(Model.CurX, Model.WinRight, Model.CurY);
    for (int y = Model.CurY + 1; y <= Model.WinBottom; y++)
      ClearCells(Model.WinLeft, Model.WinRight, y);
  } else if (mode == 1) {
    for (int y = Model.WinTop; y < Model.CurY; y++)
      ClearCells(Model.WinLeft, Model.WinRight, y);
    ClearCells(Model.WinLeft, Model.CurX, Model.CurY);
  } else if (mode == 2) {
    ClearWindow();
  }
}

static void RestoreCursor()
{
  Model.CurX = std::min(std::max(SavedX, Model.WinLeft), Model.WinRight);
  Model.CurY = std::min(std::max(SavedY, Model.WinTop), Model.WinBottom);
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
  TScreenModel& m = Model;
  switch (final) {
    case 'A': m.CurY = std::max(m.WinTop, m.CurY - n); break;
    case 'B': m.CurY = std::min(m.WinBottom, m.CurY + n); break;
    case 'C': m.CurX = std::min(m.WinRight, m.CurX + n); break;
    case 'D': m.CurX = std::max(m.WinLeft, m.CurX - n); break;
    case 'H':
    case 'f': {
      int row = p[0] > 0 ? p[0] : 1;
      int col = p.size() > 1 && p[1] > 0 ? p[1] : 1;
      m.CurY = std::min(m.WinTop + row - 1, m.WinBottom);
      m.CurX = std::min(m.WinLeft + col - 1, m.WinRight);
      break;
    }
    case 'J': EraseInWindow(p[0]); break;
    case 'K': EraseInLine(p[0]); break;
    case 'm': SetAttributes(p); break;
    case 's':
      SavedX = m.CurX;
      SavedY = m.CurY;
      break;
    case 'u': RestoreCursor(); break;
    default: PassThrough(seq); break;
  }
}

static void FeedText(uint8_t b)
{
  switch (b) {
    case 27:
      ParseState = psEscape;
      ParseSeq.assign(1, '\x1b');
      break;
    case '\r': Model.CurX = Model.WinLeft; break;
    case '\n': LineFeed(); break;
    case '\b':
      if (Model.CurX > Model.WinLeft)
        Model.CurX--;
      break;
    case 7: SendBell(); break;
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
    case psText: FeedText(b); break;
    case psEscape:
      if (b == '[') {
        ParseState = psCsi;
        ParseSeq += '[';
      } else if (b == '7') {
        SavedX = Model.CurX;
        SavedY = Model.CurY;
        ParseState = psText;
      } else if (b == '8') {
        RestoreCursor();
        ParseState = psText;
      } else if (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X') {
        // Control strings (titles, key definitions, clipboard) could make
        // the terminal do things; the introducer is dropped and the rest
        // shows as text.
        ParseState = psText;
      } else {
        // Any other escape: intermediates, then a final byte.
        ParseState = psEscapeMore;
        FeedByte(b);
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

// ---- Size and start ------------------------------------------------------------

void SizeScreen(int cols, int rows)
{
  TScreenModel& m = Model;
  m.Cols = cols;
  m.Rows = rows;
  m.Char.assign(cols * rows, ' ');
  m.Attr.assign(cols * rows, 7);
  m.RowChanged.assign(rows, 1);
  m.WinLeft = 0;
  m.WinTop = 0;
  m.WinRight = cols - 1;
  m.WinBottom = rows - 1;
  m.CurX = m.CurY = 0;
  SavedX = SavedY = 0;
  SizeTermPicture();
}

void ResetScreen()
{
  TextAttribute = 7;
  SizeScreen(80, 25);
  ParseState = psText;
  ParseSeq.clear();
}

void PlaceCursor(int x, int y)
{
  Model.CurX = x;
  Model.CurY = y;
}

// ---- The program's text ---------------------------------------------------------

void HandText(const std::string& text)
{
  Layer.Stats.BytesIn += text.size();
  if (Layer.Backend->Handed)
    Layer.Backend->Handed(text);
  for (char c : text)
    FeedByte(static_cast<uint8_t>(c));
  FlushIfDue();
}

void HandColour(const char* sequence, uint8_t attr)
{
  std::string_view text(sequence);
  Layer.Stats.BytesIn += text.size();
  if (Layer.Backend->Handed)
    Layer.Backend->Handed(std::string(text));
  // A sequence the text left unfinished ends here, as the escape that
  // begins this one would end it.
  ParseState = psText;
  TextAttribute = attr;
  FlushIfDue();
}

void MoveInWindow(int x, int y)
{
  TScreenModel& m = Model;
  if (x < 0 || y < 0 || x > m.WinRight - m.WinLeft + 1 || y > m.WinBottom - m.WinTop + 1)
    return;
  if (x > 0)
    m.CurX = m.WinLeft + x - 1;
  if (y > 0)
    m.CurY = m.WinTop + y - 1;
}
