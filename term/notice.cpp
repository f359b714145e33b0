// The limits' notices on the caller's screen (term/limits.h decides them):
// a warning over row 25 with a bell, put back when a key comes, and the
// line of goodbye that stays a moment before the call ends. Drawn with the
// screen's own routines, so the text is shown as it stands.
#include "base/strutil.h"
#include "term/console_internal.h"
#include "term/limits.h"

#include <algorithm>

// Row 25 as it stood under a warning, to be put back.
static bool RowSaved = false;
static int SavedRow = 0;
static std::string SavedChars, SavedAttrs;

// The warning row: row 25, or the last row of a shorter screen. Column 80
// is left alone: a glyph in the bottom-right cell would scroll the screen.
static int WarningRow()
{
  return std::min(25, ScreenHeight());
}

static int WarningWidth()
{
  return std::max(1, std::min(79, ScreenWidth() - 1));
}

// Draws over the row and leaves the cursor and the colour as they were.
template <typename Draw>
static void OverRow(Draw draw)
{
  int x = CursorColumn(), y = CursorRow();
  uint8_t attr = TextAttribute;
  draw();
  TextAttribute = attr;
  MoveCursor(x, y);
  FlushOut();
}

void ShowLimitWarning(const std::string& text)
{
  OverRow([&] {
    int row = WarningRow(), width = WarningWidth();
    if (!RowSaved) {
      RowSaved = true;
      SavedRow = row;
      SavedChars.clear();
      SavedAttrs.clear();
      for (int x = 1; x <= width; x++) {
        SavedChars += static_cast<char>(ScreenCopyChar(x, row));
        SavedAttrs += static_cast<char>(ScreenCopyAttr(x, row));
      }
    }
    MoveCursor(1, row);
    TextAttribute = 0x4F;
    WriteText(FitText(" " + text, width, ' '));
    WriteChar('\a');
  });
}

void PutLimitRowBack()
{
  if (!RowSaved)
    return;
  RowSaved = false;
  OverRow([] {
    MoveCursor(1, SavedRow);
    for (size_t i = 0; i < SavedChars.size(); i++) {
      TextAttribute = static_cast<uint8_t>(SavedAttrs[i]);
      WriteChar(SavedChars[i]);
    }
  });
}

void ResetNotices()
{
  RowSaved = false;
}

void EndCallAtLimit()
{
  LimitEndDue();  // carried out here, once
  RowSaved = false;
  std::string why = LimitEndLogText();
  if (!Layer.Gone) {
    TextAttribute = 7;
    ClearScreen();
    WriteText(LimitEndNotice() + "\r\n");
    FlushOut();
    // Long enough to be read before the BBS draws over it.
    uint64_t until = Layer.Backend->Now() + kNoticeHoldMs;
    while (!Layer.Gone && !SignalGone) {
      uint64_t now = Layer.Backend->Now();
      if (now >= until)
        break;
      Layer.Backend->Sleep(static_cast<int>(until - now));
    }
  }
  TakeGonePath(why.c_str());
}
