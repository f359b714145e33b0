#include "term/input.h"

#include "base/strutil.h"
#include "term/console.h"
#include "term/pipe.h"

// The editor's state for one call.
static std::string EditText;
static uint8_t EditStart;
static uint8_t EditWidth;
static char EditMask;

static std::string Shown(const std::string& text)
{
  return EditMask != 0 ? RepeatChar(EditMask, text.size()) : text;
}

static void RedrawField()
{
  CursorToColumn(EditStart);
  if (EditText.size() > EditWidth) {
    WriteText(Shown(EditText.substr(EditText.size() - EditWidth)));
    CursorToColumn(EditStart + EditWidth);
  } else {
    WriteText(Shown(EditText));
    WriteText(PadRight("", ' ', EditWidth - EditText.size()));
    CursorToColumn(EditStart + EditText.size());
  }
}

// One key code into the field: Backspace, Ctrl-Y, or a character taken.
static void EditKey(int key, const std::string& allowed, uint8_t maxLength)
{
  if (key == kKeyBackspace && !EditText.empty()) {
    EditText.pop_back();
    WriteText("\b \b");
    if (EditText.size() >= EditWidth)
      RedrawField();
  } else if (key == kKeyCtrlY && !EditText.empty()) {
    EditText.clear();
    RedrawField();
  } else if (allowed.find(static_cast<char>(key)) != std::string::npos &&
             EditText.size() < maxLength) {
    EditText += static_cast<char>(key);
    if (EditText.size() > EditWidth)
      RedrawField();
    else
      WriteChar(EditMask != 0 ? EditMask : static_cast<char>(key));
  }
}

std::string InputLine(const std::string& initial, const std::string& allowed, char mask,
                      uint8_t width, uint8_t maxLength, uint8_t attr)
{
  const std::string start = CutText(initial, maxLength);
  EditText = start;
  EditWidth = width;
  EditMask = mask;
  uint8_t saved = TextAttribute;
  TextAttribute = attr;
  EditStart = CursorColumn();
  RedrawField();

  int key;
  for (;;) {
    // An extended key (arrows, Home, End, PgUp, PgDn) is read whole and
    // types nothing, unless its 0 may be typed: then the 0 and its scan
    // code are typed as two characters.
    bool extended;
    key = ReadKey(extended);
    if (extended) {
      if (allowed.find('\0') != std::string::npos) {
        EditKey(0, allowed, maxLength);
        EditKey(key, allowed, maxLength);
      }
      continue;
    }
    if (key == kKeyEscape || (key == kKeyEnter && !EditText.empty()))
      break;
    EditKey(key, allowed, maxLength);
  }
  TextAttribute = saved;
  WriteText("\r\n");
  return key == kKeyEscape ? start : EditText;
}
