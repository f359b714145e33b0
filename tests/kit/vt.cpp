/*
 * Drives a libvterm terminal and translates its screen back into CP437 cells and PC attributes.
 * VtFeed hands libvterm whole UTF-8 characters; the parser updates the screen and sends its
 * answers through OnOutput into Replies, where they wait for VtTakeReplies. Reads of cells go
 * through Cell, which takes 1-based positions, so VtSnapshot adds one on the way in and takes one
 * off the cursor on the way out.
 */
#include "tests/kit/vt.h"

#include <vterm.h>

#include "term/console.h"

struct TVt {
  VTerm* Term;
  VTermScreen* Screen;
  int Cols, Rows;
  std::string Replies;
  // The bytes of a UTF-8 character that a read cut short: libvterm takes a
  // character split across two writes as two bad ones.
  std::string Partial;
};

static void OnOutput(const char* s, size_t len, void* user)
{
  static_cast<TVt*>(user)->Replies.append(s, len);
}

TVt* VtOpen(int cols, int rows)
{
  TVt* vt = new TVt{vterm_new(rows, cols), nullptr, cols, rows, "", ""};
  vterm_set_utf8(vt->Term, 1);
  // The callback keeps this pointer, so the TVt must stay at its address until VtClose.
  vterm_output_set_callback(vt->Term, OnOutput, vt);
  vt->Screen = vterm_obtain_screen(vt->Term);
  vterm_screen_reset(vt->Screen, 1);
  vterm_state_set_bold_highbright(vterm_obtain_state(vt->Term), 1);
  return vt;
}

void VtClose(TVt* vt)
{
  if (!vt)
    return;
  // Frees the screen and state along with the terminal, so Screen needs no release of its own.
  vterm_free(vt->Term);
  delete vt;
}

int VtCols(const TVt* vt)
{
  return vt->Cols;
}
int VtRows(const TVt* vt)
{
  return vt->Rows;
}

// Length of an unfinished UTF-8 character at the end of s (0 if none).
static size_t UnfinishedUtf8(const std::string& s)
{
  // Steps back over continuation bytes to the lead byte, whose value gives the full length. For
  // "a" E2 96 it stops at E2 with back 2; the length is 3, so 2 bytes are held. Three bytes back
  // is enough, since an unfinished character has at most three.
  for (size_t back = 1; back <= 3 && back <= s.size(); back++) {
    uint8_t c = static_cast<uint8_t>(s[s.size() - back]);
    if ((c & 0xC0) == 0x80)
      continue;
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return len > back ? back : 0;
  }
  return 0;
}

void VtFeed(TVt* vt, const std::string& bytes, bool cp437)
{
  if (!cp437) {
    std::string whole = vt->Partial + bytes;
    size_t cut = UnfinishedUtf8(whole);
    // With nothing cut this empties Partial, so a held tail is written only once.
    vt->Partial = whole.substr(whole.size() - cut);
    vterm_input_write(vt->Term, whole.data(), whole.size() - cut);
    return;
  }
  std::string utf8;
  utf8.reserve(bytes.size() * 2);
  for (char c : bytes) {
    // Where char is signed, 0xDC would be negative, pass the test below and go out unconverted.
    uint8_t b = static_cast<uint8_t>(c);
    if (b < 0x80)
      utf8 += c;
    else
      utf8 += Cp437ToUtf8(b);
  }
  vterm_input_write(vt->Term, utf8.data(), utf8.size());
}

std::string VtTakeReplies(TVt* vt)
{
  std::string s;
  s.swap(vt->Replies);
  return s;
}

static int Foreground(const VTermColor& c, bool bold)
{
  int fg = 7;
  if (!VTERM_COLOR_IS_DEFAULT_FG(&c) && VTERM_COLOR_IS_INDEXED(&c)) {
    int idx = c.indexed.idx;
    // Bright indexes keep their bit 3: index 9 becomes PcColourOf(1) | 8. Indexes from 16 up, like
    // RGB colours, fall back to 7.
    fg = idx < 8 ? PcColourOf(idx) : idx < 16 ? (PcColourOf(idx - 8) | 8) : 7;
  }
  return bold ? fg | 8 : fg;
}

static int Background(const VTermColor& c)
{
  if (VTERM_COLOR_IS_DEFAULT_BG(&c) || !VTERM_COLOR_IS_INDEXED(&c))
    return 0;
  // Bright backgrounds fold onto the dark ones, which keeps bit 7 of the attribute free for blink.
  return PcColourOf(c.indexed.idx & 7);
}

static bool Cell(TVt* vt, int x, int y, VTermScreenCell& cell)
{
  if (!vt || x < 1 || y < 1 || x > vt->Cols || y > vt->Rows)
    return false;
  VTermPos pos;
  pos.row = y - 1;
  pos.col = x - 1;
  return vterm_screen_get_cell(vt->Screen, pos, &cell) != 0;
}

static uint8_t CharOf(const VTermScreenCell& cell)
{
  if (cell.chars[0] == 0)
    return ' ';
  int ch = UnicodeToCp437(cell.chars[0]);
  return ch < 0 ? '?' : static_cast<uint8_t>(ch);
}

static uint8_t AttrOf(const VTermScreenCell& cell)
{
  return static_cast<uint8_t>(Foreground(cell.fg, cell.attrs.bold) | (Background(cell.bg) << 4) |
                              (cell.attrs.blink ? 0x80 : 0));
}

uint8_t VtCellChar(TVt* vt, int x, int y)
{
  VTermScreenCell cell;
  return Cell(vt, x, y, cell) ? CharOf(cell) : ' ';
}

uint8_t VtCellAttr(TVt* vt, int x, int y)
{
  VTermScreenCell cell;
  return Cell(vt, x, y, cell) ? AttrOf(cell) : 7;
}

int VtCursorX(TVt* vt)
{
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt->Term), &pos);
  return pos.col + 1;
}

int VtCursorY(TVt* vt)
{
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt->Term), &pos);
  return pos.row + 1;
}

void VtSnapshot(TVt* vt, TScreen& screen)
{
  // Sets the size and leaves a blank wherever Cell gives nothing.
  BlankScreen(screen, vt->Cols, vt->Rows);
  for (int y = 0; y < vt->Rows; y++)
    for (int x = 0; x < vt->Cols; x++) {
      VTermScreenCell cell;
      if (Cell(vt, x + 1, y + 1, cell))
        CellOf(screen, x, y) = TCell{CharOf(cell), AttrOf(cell)};
    }
  screen.CursorX = VtCursorX(vt) - 1;
  screen.CursorY = VtCursorY(vt) - 1;
  VTermState* state = vterm_obtain_state(vt->Term);
  VTermValue fg, bg, bold, blink;
  // The pen comes from the parser's state, because no cell shows a colour that was set but not yet
  // written with.
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &fg);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &bg);
  vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &bold);
  vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &blink);
  screen.Pen = static_cast<uint8_t>(Foreground(fg.color, bold.boolean) |
                                    (Background(bg.color) << 4) | (blink.boolean ? 0x80 : 0));
}
