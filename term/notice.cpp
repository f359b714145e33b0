// The limits' warning on the caller's screen (term/limits.h decides it):
// drawn over row 25 with a bell and put back when a key comes. Drawn with
// the screen's own routines, so the text is shown as it stands.
#include "term/notice.h"

#include "base/strutil.h"
#include "term/console_internal.h"
#include "term/encoder.h"
#include "term/screen.h"

#include <algorithm>

// Row 25 as it stood under a warning, to be put back.
static bool RowSaved = false;
static int SavedRow = 0;
static std::string SavedChars, SavedAttrs;

// The warning row: row 25, or the last row of a shorter screen. Column 80
// is left alone: a glyph in the bottom-right cell would scroll the screen.
static int WarningRow()
{
  return std::min(25, Model.Rows);
}

static int WarningWidth()
{
  return std::max(1, std::min(79, Model.Cols - 1));
}

// Draws over the row and leaves the cursor and the colour as they were.
template <typename Draw>
static void OverRow(Draw draw)
{
  int x = Model.CurX, y = Model.CurY;
  uint8_t attr = TextAttribute;
  draw();
  TextAttribute = attr;
  Model.CurX = x;
  Model.CurY = y;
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
      for (int x = 0; x < width; x++) {
        SavedChars += static_cast<char>(Model.Char[(row - 1) * Model.Cols + x]);
        SavedAttrs += static_cast<char>(Model.Attr[(row - 1) * Model.Cols + x]);
      }
    }
    MoveInWindow(1, row);
    TextAttribute = 0x4F;
    HandText(FitText(" " + text, width, ' '));
    HandText("\a");
  });
}

void PutLimitRowBack()
{
  if (!RowSaved)
    return;
  RowSaved = false;
  OverRow([] {
    MoveInWindow(1, SavedRow);
    for (size_t i = 0; i < SavedChars.size(); i++) {
      TextAttribute = static_cast<uint8_t>(SavedAttrs[i]);
      HandText(std::string(1, SavedChars[i]));
    }
  });
}

void ResetNotices()
{
  RowSaved = false;
}
