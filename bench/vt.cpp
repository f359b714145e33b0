/*
 * Keeps one libvterm terminal per VtOpen, to be ended with VtClose. The library is always fed
 * UTF-8: VtFeed converts code page 437 on the way in, and VtSnapshot converts characters and
 * colours back on the way out. What the terminal answers gathers in Replies, keyed by its pointer,
 * until VtTakeReplies empties it.
 */
#include "bench/vt.h"

#include <map>

#include <vterm.h>

#include "term/console.h"

// Replies per terminal; the bench has at most two open at once.
static std::map<VTerm*, std::string> Replies;

static void OnOutput(const char* s, size_t len, void* user)
{
  Replies[static_cast<VTerm*>(user)].append(s, len);
}

VTerm* VtOpen(int cols, int rows)
{
  VTerm* vt = vterm_new(rows, cols);
  vterm_set_utf8(vt, 1);
  vterm_output_set_callback(vt, OnOutput, vt);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  vterm_state_set_bold_highbright(vterm_obtain_state(vt), 1);
  return vt;
}

void VtClose(VTerm* vt)
{
  // Without this a later terminal at the same address would start with old replies.
  Replies.erase(vt);
  vterm_free(vt);
}

void VtFeed(VTerm* vt, const std::string& bytes, bool cp437)
{
  if (!cp437) {
    vterm_input_write(vt, bytes.data(), bytes.size());
    return;
  }
  std::string utf8;
  utf8.reserve(bytes.size() * 2);
  for (char c : bytes) {
    uint8_t b = static_cast<uint8_t>(c);
    // ASCII passes unchanged, so escape sequences and control characters still work.
    if (b < 0x80)
      utf8 += c;
    else
      utf8 += Cp437ToUtf8(b);
  }
  vterm_input_write(vt, utf8.data(), utf8.size());
}

std::string VtTakeReplies(VTerm* vt)
{
  std::string s;
  s.swap(Replies[vt]);
  return s;
}

// Index 9 is colour 1 with the bright bit, 8, set. Default colours, indexes from 16 up and RGB
// values count as 7. Bold sets the same bit, so a colour already bright is not changed twice.
static int Foreground(const VTermColor& c, bool bold)
{
  int fg = 7;
  if (!VTERM_COLOR_IS_DEFAULT_FG(&c) && VTERM_COLOR_IS_INDEXED(&c)) {
    int idx = c.indexed.idx;
    fg = idx < 8 ? PcColourOf(idx) : idx < 16 ? (PcColourOf(idx - 8) | 8) : 7;
  }
  return bold ? fg | 8 : fg;
}

// Only three bits are kept, since the attribute's top bit is blink: index 12 counts as 4.
static int Background(const VTermColor& c)
{
  if (VTERM_COLOR_IS_DEFAULT_BG(&c) || !VTERM_COLOR_IS_INDEXED(&c))
    return 0;
  return PcColourOf(c.indexed.idx & 7);
}

void VtSnapshot(VTerm* vt, TScreen& screen)
{
  int rows, cols;
  vterm_get_size(vt, &rows, &cols);
  BlankScreen(screen, cols, rows);
  VTermScreen* vs = vterm_obtain_screen(vt);
  for (int y = 0; y < rows; y++)
    for (int x = 0; x < cols; x++) {
      VTermScreenCell cell;
      VTermPos pos;
      pos.row = y;
      pos.col = x;
      // A cell that cannot be read stays as BlankScreen left it.
      if (!vterm_screen_get_cell(vs, pos, &cell))
        continue;
      int ch = cell.chars[0] == 0 ? ' ' : UnicodeToCp437(cell.chars[0]);
      TCell& c = screen.Cells[static_cast<size_t>(y) * cols + x];
      c.Char = static_cast<uint8_t>(ch < 0 ? '?' : ch);
      // Foreground in bits 0 to 3, background in 4 to 6, blink in 7: 14 on 1, blinking, is 0x9E.
      c.Attr = static_cast<uint8_t>(Foreground(cell.fg, cell.attrs.bold) | (Background(cell.bg) << 4) |
                                    (cell.attrs.blink ? 0x80 : 0));
    }
  VTermState* state = vterm_obtain_state(vt);
  VTermPos cursor;
  vterm_state_get_cursorpos(state, &cursor);
  screen.CursorX = cursor.col;
  screen.CursorY = cursor.row;
  VTermValue fg, bg, bold, blink;
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &fg);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &bg);
  vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &bold);
  vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &blink);
  // Packed like a cell's attribute, so the two can be compared.
  screen.Pen = static_cast<uint8_t>(Foreground(fg.color, bold.boolean) | (Background(bg.color) << 4) |
                                    (blink.boolean ? 0x80 : 0));
}
