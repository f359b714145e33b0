// ANSI art renderer.
#include "art/ansi.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "base/strutil.h"
#include "term/console.h"
#include "term/pipe.h"

TAnsiState AnsiState = asNormal;
uint8_t PreviousByte;
uint8_t SavedColumn;
uint8_t SavedRow;

// Collected parameter characters. NextAnsiParam consumes them from
// ParamPos on, so a long run of parameters costs linear time.
static std::string AnsiParams;
static size_t ParamPos;

// The file being shown: read in blocks, with room to give back the two
// bytes read after a "|" that starts no code.
static const int kArtBlock = 4096;
static int ArtFd = -1;
static uint8_t ArtBuffer[kArtBlock];
static int ArtPos;
static int ArtFill;
static bool ArtAtEnd;
static uint8_t GivenBack[2];
static int GivenBackCount;

static const uint8_t kArtEnd = 26;       // Ctrl-Z ends the art
static const int kArtLastColumn = 78;    // columns 79 and 80 stay clear
static const int kEraseLastColumn = 79;  // \e[K stops here
static const int kMaxPause = 65535;

void ResetAnsiState()
{
  AnsiState = asNormal;
  AnsiParams.clear();
  ParamPos = 0;
}

void ResetAnsiModule()
{
  ResetAnsiState();
  PreviousByte = 0;
  SavedColumn = 0;
  SavedRow = 0;
}

// The same sequences the pipe-code writer sends.
std::string PipeColourSequence(int n)
{
  if (n < 0 || n > 23)
    return "";
  return n < 16 ? ForegroundCode[n] : BackgroundCode[n - 16];
}

static bool IsDigit(uint8_t c)
{
  return c >= '0' && c <= '9';
}

// Digits beyond the 32-bit range saturate rather than wrap.
int32_t NextAnsiParam()
{
  int64_t value = 0;
  while (ParamPos < AnsiParams.size() && IsDigit(AnsiParams[ParamPos])) {
    value = std::min<int64_t>(value * 10 + (AnsiParams[ParamPos] - '0'), INT32_MAX);
    ++ParamPos;
  }
  if (ParamPos < AnsiParams.size())
    ++ParamPos;  // the separator goes too
  return static_cast<int32_t>(value);
}

static bool ParamsLeft()
{
  return ParamPos < AnsiParams.size();
}

static int32_t ParamOrOne()
{
  int32_t n = NextAnsiParam();
  return n == 0 ? 1 : n;
}

// Cursor sums are taken whole, not modulo 256: a move past the window's
// edge is then ignored by MoveCursor instead of wrapping round to a wrong
// place.
static int ClampToInt(int64_t v)
{
  return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

static void SetAttributes()
{
  if (!ParamsLeft()) {
    TextAttribute = 7;
    return;
  }
  // Each attribute is a byte: only the low 8 bits of a parameter count.
  while (ParamsLeft())
    TextAttribute = ApplySgrParameter(TextAttribute, NextAnsiParam() & 0xFF);
}

// Spaces up to column 79, at least one; at column 80 none, since a
// character written in the last column would take the cursor to the next
// row (and scroll the screen on the bottom one).
static void EraseToLineEnd()
{
  int column = CursorColumn();
  if (column >= kEraseLastColumn + 1)
    return;
  WriteText(std::string(std::max(1, kEraseLastColumn - column + 1), ' '));
}

void RunAnsiCommand(uint8_t b)
{
  if (IsDigit(b) || b == ';' || b == '?') {
    AnsiParams += static_cast<char>(b);
    return;
  }
  switch (b) {
    case 'A':
      MoveCursor(CursorColumn(),
                 ClampToInt(std::max<int64_t>(1, int64_t{CursorRow()} - ParamOrOne())));
      break;
    case 'B': MoveCursor(CursorColumn(), ClampToInt(int64_t{CursorRow()} + ParamOrOne())); break;
    case 'C': MoveCursor(ClampToInt(int64_t{CursorColumn()} + ParamOrOne()), CursorRow()); break;
    case 'D':
      MoveCursor(ClampToInt(std::max<int64_t>(1, int64_t{CursorColumn()} - ParamOrOne())),
                 CursorRow());
      break;
    case 'H':
    case 'f': {
      int32_t row = ParamOrOne();
      int32_t column = ParamOrOne();
      MoveCursor(column, row);
      break;
    }
    case 'J': ClearScreen(); break;
    case 'K': EraseToLineEnd(); break;
    case 'm': SetAttributes(); break;
    case 's':
      SavedColumn = static_cast<uint8_t>(CursorColumn());
      SavedRow = static_cast<uint8_t>(CursorRow());
      break;
    case 'u': MoveCursor(SavedColumn, SavedRow); break;
    default:
      // 'h', anything unknown, and the device queries ('n', 'c' and the
      // rest): dropped. Art only draws; a report written for it would
      // reach the caller's terminal and make the console repaint, and a
      // query would make the terminal answer into the keys.
      break;
  }
  ResetAnsiState();
}

// Tab stops every 8 columns up to 72; past them a tab goes to column 1.
static void Tab()
{
  int c = CursorColumn();
  if (c < 80) {
    do
      ++c;
    while (c % 8 != 0);
  }
  if (c == 80)
    c = 1;
  MoveCursor(c, CursorRow());
}

// Art characters are picture bytes: a control byte other than those the
// console layer models is shown as its visible stand-in, so art can never
// drive the terminal behind the console's back.
static void WriteArtChar(uint8_t b)
{
  if (CursorColumn() > kArtLastColumn)
    return;
  if ((b < 32 && b != 8 && b != 13) || b == 127) {
    WriteText(SafeText(std::string(1, static_cast<char>(b))));
  } else {
    WriteChar(static_cast<char>(b));
  }
}

static void FeedNormal(uint8_t b)
{
  switch (b) {
    case 0: break;
    case 9: Tab(); break;
    case 10:
      if (PreviousByte != 13)
        WriteChar('\r');
      WriteChar('\n');
      break;
    case 12:
      ClearScreen();
      ResetAnsiState();
      break;
    case 14:
    case 15: WriteArtChar('X'); break;
    case 27: AnsiState = asEscape; break;
    default: WriteArtChar(b); break;
  }
}

void FeedAnsiByte(uint8_t b)
{
  switch (AnsiState) {
    case asNormal: FeedNormal(b); break;
    case asEscape:
      if (b == '[') {
        AnsiState = asParameters;
        AnsiParams.clear();
        ParamPos = 0;
      } else {
        AnsiState = asNormal;
      }
      break;
    case asParameters: RunAnsiCommand(b); break;
  }
  PreviousByte = b;
}

// A pipe colour code has the effect of its escape text run through the
// state machine. Met in the Normal state, that is a change of the
// attribute alone, made here at once by the same reading of each
// parameter; met inside an open sequence, the text meets that sequence.
static void RunPipeCode(int n)
{
  if (AnsiState != asNormal) {
    std::string text = PipeColourSequence(n);
    if (n < 8)
      text += PipeColourSequence(16 + ((TextAttribute >> 4) & 7));
    uint8_t previous = PreviousByte;
    for (char c : text)
      FeedAnsiByte(static_cast<uint8_t>(c));
    PreviousByte = previous;
    return;
  }
  uint8_t a = PipeColourAttribute(TextAttribute, n);
  if (n < 8)
    a = PipeColourAttribute(a, 16 + ((TextAttribute >> 4) & 7));
  TextAttribute = a;
  ResetAnsiState();
}

// After the end of the file every read gives 26 again; a read error
// counts as the end.
uint8_t ReadArtByte()
{
  if (GivenBackCount > 0)
    return GivenBack[--GivenBackCount];
  if (ArtPos >= ArtFill) {
    ArtPos = 0;
    ArtFill = 0;
    if (!ArtAtEnd && ArtFd >= 0) {
      ssize_t got;
      do
        got = read(ArtFd, ArtBuffer, sizeof ArtBuffer);
      while (got < 0 && errno == EINTR);
      if (got > 0)
        ArtFill = static_cast<int>(got);
    }
    if (ArtFill == 0) {
      ArtAtEnd = true;
      return kArtEnd;
    }
  }
  return ArtBuffer[ArtPos++];
}

static void GiveBack(uint8_t d1, uint8_t d2)
{
  GivenBack[0] = d2;
  GivenBack[1] = d1;
  GivenBackCount = 2;
}

static void CloseArt()
{
  if (ArtFd >= 0)
    close(ArtFd);
  ArtFd = -1;
  GivenBackCount = 0;
}

// Only a regular file is art: a pipe or a device could block the display
// or never end it.
static bool OpenArt(const std::string& path)
{
  ArtPos = 0;
  ArtFill = 0;
  ArtAtEnd = false;
  GivenBackCount = 0;
  ArtFd = OpenRegularFile(path);
  return ArtFd >= 0;
}

// Keys during a display; false when the caller asked to stop.
static bool HandleKey(int32_t& speed, int32_t delay)
{
  bool extended;
  int k = ReadKey(extended);
  if (extended)
    return true;  // read whole, so no half of it is left for the next screen
  switch (k) {
    case kKeyEscape: return false;
    case '*': speed = 30; break;
    case '+':
      if (speed < INT32_MAX)
        ++speed;
      break;
    case '-':
      if (speed > INT32_MIN)
        --speed;
      break;
    case '/': speed = delay; break;
    default: break;
  }
  if (speed < 0)
    speed = 0;
  return true;
}

void ShowAnsiPaced(const std::string& path, int32_t delay)
{
  if (!FileFound(path))
    return;
  if (!OpenArt(path))
    return;
  int32_t speed = delay;
  // The loop ends at the first 26, which is also what every read past
  // the end gives; bytes given back after a "|" are shown first.
  for (;;) {
    uint8_t b = ReadArtByte();
    if (KeyWaiting() && !HandleKey(speed, delay))
      break;
    Pause(std::clamp<int32_t>(speed, 0, kMaxPause));
    if (b == kArtEnd)
      break;
    if (b != '|') {
      FeedAnsiByte(b);
      continue;
    }
    uint8_t d1 = ReadArtByte();
    uint8_t d2 = ReadArtByte();
    if (IsDigit(d1) && IsDigit(d2) && (d1 - '0') * 10 + (d2 - '0') <= 23) {
      RunPipeCode((d1 - '0') * 10 + (d2 - '0'));
    } else if (d1 != '&') {
      FeedAnsiByte('|');
      GiveBack(d1, d2);
    }
  }
  CloseArt();
}

void ShowAnsi(const std::string& path)
{
  ShowAnsiPaced(path, 0);
}
