// The program's text output and its view of the screen: the public face of
// the picture, each routine after the console has started and, where it
// draws, only while the caller is there.
#include "term/console_internal.h"
#include "term/gone.h"
#include "term/screen.h"
#include "term/start.h"

// Started, and the caller still there to draw for (a hangup handler may
// still call here after the caller left).
static bool MayDraw()
{
  EnsureStarted();
  CheckGone();
  return !Layer.Gone;
}

void WriteText(const std::string& text)
{
  if (!MayDraw())
    return;
  HandText(text);
}

void WriteChar(char ch)
{
  WriteText(std::string(1, ch));
}

void WriteColour(const char* sequence, uint8_t attr)
{
  if (!MayDraw())
    return;
  HandColour(sequence, attr);
}

void MoveCursor(int x, int y)
{
  EnsureStarted();
  MoveInWindow(x, y);
}

int CursorColumn()
{
  EnsureStarted();
  return Model.CurX - Model.WinLeft + 1;
}

int CursorRow()
{
  EnsureStarted();
  return Model.CurY - Model.WinTop + 1;
}

void ClearScreen()
{
  if (!MayDraw())
    return;
  ClearWindow();
}

void SetWindow(int x1, int y1, int x2, int y2)
{
  EnsureStarted();
  TScreenModel& m = Model;
  if (x1 < 1 || y1 < 1 || x2 > m.Cols || y2 > m.Rows || x1 > x2 || y1 > y2)
    return;
  m.WinLeft = x1 - 1;
  m.WinTop = y1 - 1;
  m.WinRight = x2 - 1;
  m.WinBottom = y2 - 1;
  m.CurX = m.WinLeft;
  m.CurY = m.WinTop;
}

int WindowLeft()
{
  EnsureStarted();
  return Model.WinLeft + 1;
}
int WindowTop()
{
  EnsureStarted();
  return Model.WinTop + 1;
}
int WindowRight()
{
  EnsureStarted();
  return Model.WinRight + 1;
}
int WindowBottom()
{
  EnsureStarted();
  return Model.WinBottom + 1;
}
int ScreenWidth()
{
  EnsureStarted();
  return Model.Cols;
}
int ScreenHeight()
{
  EnsureStarted();
  return Model.Rows;
}

uint8_t ScreenCopyChar(int x, int y)
{
  EnsureStarted();
  if (x < 1 || y < 1 || x > Model.Cols || y > Model.Rows)
    return ' ';
  return Model.Char[(y - 1) * Model.Cols + (x - 1)];
}

uint8_t ScreenCopyAttr(int x, int y)
{
  EnsureStarted();
  if (x < 1 || y < 1 || x > Model.Cols || y > Model.Rows)
    return 7;
  return Model.Attr[(y - 1) * Model.Cols + (x - 1)];
}
