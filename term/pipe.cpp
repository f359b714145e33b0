#include "term/pipe.h"

#include "base/strutil.h"
#include "term/console.h"

// Each foreground begins with a reset, so the background must follow it.
const char* const ForegroundCode[16] = {
    "\x1b[0;30m", "\x1b[0;34m", "\x1b[0;32m", "\x1b[0;36m", "\x1b[0;31m", "\x1b[0;35m",
    "\x1b[0;33m", "\x1b[0;37m", "\x1b[1;30m", "\x1b[1;34m", "\x1b[1;32m", "\x1b[1;36m",
    "\x1b[1;31m", "\x1b[1;35m", "\x1b[1;33m", "\x1b[1;37m",
};
const char* const BackgroundCode[8] = {
    "\x1b[40m", "\x1b[44m", "\x1b[42m", "\x1b[46m", "\x1b[41m", "\x1b[45m", "\x1b[43m", "\x1b[47m",
};

uint8_t PipeColourAttribute(uint8_t attr, int n)
{
  if (n >= 16)
    return ApplySgrParameter(attr, 40 + (AnsiColourDigits[(n - 16) & 7] - '0'));
  // A reset for the dark ones, bright for the others (which keeps the
  // background), then the colour.
  attr = ApplySgrParameter(attr, n < 8 ? 0 : 1);
  return ApplySgrParameter(attr, 30 + (AnsiColourDigits[n & 7] - '0'));
}

// The console is handed the sequences, and told the attribute they give.
void SendColour(uint8_t fg, uint8_t bg)
{
  if (fg <= 15)
    WriteColour(ForegroundCode[fg], PipeColourAttribute(TextAttribute, fg));
  if (bg <= 7)
    WriteColour(BackgroundCode[bg], PipeColourAttribute(TextAttribute, 16 + bg));
}

static bool IsDigit(char ch)
{
  return ch >= '0' && ch <= '9';
}

// Acts on the code after a "|"; false when it is no code.
static bool DoPipeCode(char a, char b)
{
  uint8_t fg = TextAttribute & 15;
  uint8_t bg = (TextAttribute >> 4) & 7;
  if (IsDigit(a) && IsDigit(b)) {
    int n = (a - '0') * 10 + (b - '0');
    if (n <= 15)
      SendColour(n, bg);
    else if (n <= 23)
      SendColour(fg, n - 16);
    else
      return false;
  } else if (a == 'C' && b == 'L') {
    ClearScreen();
  } else if (a == 'C' && b == 'R') {
    WriteText("\r\n");
  } else {
    return false;
  }
  return true;
}

static void WriteRun(const std::string& text, size_t from, size_t to)
{
  if (to > from)
    WriteText(text.substr(from, to - from));
}

void WritePipe(const std::string& line)
{
  std::string text = CutText(line);
  size_t plain = 0;  // start of the plain text not yet written
  for (size_t i = 0; i + 2 < text.size(); i++) {
    if (text[i] != '|')
      continue;
    WriteRun(text, plain, i);
    if (DoPipeCode(text[i + 1], text[i + 2])) {
      i += 2;
      plain = i + 1;
    } else {
      // Not a code: the "|" is text, and the two characters after it are
      // scanned as text too, so a "|" among them may start a code.
      plain = i;
    }
  }
  WriteRun(text, plain, text.size());
}

void WritePipeAt(uint8_t x, uint8_t y, uint8_t attr, const std::string& text)
{
  uint8_t saved = TextAttribute;
  MoveCursor(x, y);
  TextAttribute = attr;
  WritePipe(text);
  TextAttribute = saved;
}

void WriteAt(uint8_t x, uint8_t y, uint8_t attr, const std::string& text)
{
  uint8_t saved = TextAttribute;
  MoveCursor(x, y);
  TextAttribute = attr;
  WriteText(SafeText(CutText(text)));
  TextAttribute = saved;
}

void SetForeground(uint8_t c)
{
  TextAttribute = static_cast<uint8_t>((TextAttribute & 0xF0) | (c & 0x0F));
}

void CursorToColumn(uint8_t x)
{
  if (CursorColumn() < x)
    WriteText("\x1b[" + IntToText(x - CursorColumn()) + "C");
  if (CursorColumn() > x)
    WriteText("\x1b[" + IntToText(CursorColumn() - x) + "D");
}

void StartTerminal()
{
  WriteText("\x1b(U\x1b[0m");
}
