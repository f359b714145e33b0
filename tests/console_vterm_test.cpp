// The console layer against real terminal behaviour: long random runs of
// console calls, the layer's output fed to libvterm (a terminal that wraps
// late, like xterm) and to a small terminal that wraps at once and scrolls
// in the bottom-right cell (as the BBS terminals do); after each step every
// cell and the cursor must match ScreenCopy.
#include <gtest/gtest.h>

#include <iconv.h>

#include <deque>
#include <string>
#include <vector>

#include "base/random.h"
#include "term/boxes.h"
#include "term/console.h"
#include "term/pipe.h"
#include "term/rowplan.h"
#include "tests/kit/vt.h"

namespace {

// ---- libvterm: a terminal that wraps late -----------------------------------

TVt* Vt = nullptr;

// Closes the terminal of the run before, so that every run meets an empty libvterm screen of its
// own size.
void VtBegin(int cols, int rows)
{
  VtClose(Vt);
  Vt = VtOpen(cols, rows);
}

// ---- A terminal that wraps at once ------------------------------------------

struct TEagerTerm {
  int Cols = 80, Rows = 25;
  // Row by row: the cell at X, Y is at index Y * Cols + X. At holds PC attributes: foreground in
  // bits 0-3, background in 4-6, blink in 7.
  std::vector<uint8_t> Ch, At;
  // Counted from 0, where the layer and libvterm's helpers count from 1; Compare adds the 1.
  int X = 0, Y = 0;
  uint8_t Attr = 7;
  int State = 0;  // 0 text, 1 escape, 2 CSI, 3 escape + one more byte
  std::string Params;
  // The bytes of a character not yet complete. Like State and Params it outlives a call of
  // EagerFeed, so a sequence may be split between two feeds.
  std::string Utf8Seq;
  bool LfAsNewline = false;  // as a BBS that turns LF into CR LF shows it
};

TEagerTerm Eager;

// Replaces the whole terminal, LfAsNewline and any half-read sequence included, so a caller that
// wants LfAsNewline sets it after this call.
void EagerBegin(int cols, int rows)
{
  Eager = TEagerTerm{};
  Eager.Cols = cols;
  Eager.Rows = rows;
  Eager.Ch.assign(cols * rows, ' ');
  Eager.At.assign(cols * rows, 7);
}

// Copies each cell from the row below, going forward, so a row is read before it is overwritten.
// The new bottom row takes the current attribute, not 7. The cursor stays as it is: callers have
// let Y reach Rows and set it back themselves.
void EagerScroll()
{
  TEagerTerm& t = Eager;
  for (int i = 0; i < t.Cols * (t.Rows - 1); i++) {
    t.Ch[i] = t.Ch[i + t.Cols];
    t.At[i] = t.At[i + t.Cols];
  }
  for (int x = 0; x < t.Cols; x++) {
    t.Ch[(t.Rows - 1) * t.Cols + x] = ' ';
    t.At[(t.Rows - 1) * t.Cols + x] = t.Attr;
  }
}

// Blanks take the current attribute, so an erase under a coloured background paints that colour.
void EagerErase(int from, int to)  // cell indexes, inclusive
{
  for (int i = from; i <= to; i++) {
    Eager.Ch[i] = ' ';
    Eager.At[i] = Eager.Attr;
  }
}

// Moves on as soon as the cell is filled, so X stays below Cols between glyphs. On 80 x 25 a glyph
// at X 79, Y 24 makes X 0 and Y 25; the screen scrolls and Y is 24 again.
void EagerGlyph(uint8_t ch)
{
  TEagerTerm& t = Eager;
  t.Ch[t.Y * t.Cols + t.X] = ch;
  t.At[t.Y * t.Cols + t.X] = t.Attr;
  if (++t.X == t.Cols) {
    t.X = 0;
    if (++t.Y == t.Rows) {
      EagerScroll();
      t.Y = t.Rows - 1;
    }
  }
}

// Carries out one finished CSI sequence from Params and its last byte. A final byte without a case
// here changes nothing.
void EagerCsi(char final)
{
  TEagerTerm& t = Eager;
  std::vector<int> p;
  int n = 0;
  bool priv = false;
  for (char c : t.Params) {
    if (c >= '0' && c <= '9')
      n = n * 10 + (c - '0');
    else if (c == ';') {
      p.push_back(n);
      n = 0;
    } else
      priv = true;
  }
  // The last number has no semicolon after it, so it is added here. That also keeps p from being
  // empty: no parameters give a single 0, and "4;7" gives 4 and 7.
  p.push_back(n);
  // Any byte but a digit or a semicolon, as in "?25l" or "2 q", marks a sequence that must not
  // touch the screen.
  if (priv)
    return;
  // For moves a missing count and a 0 both mean 1.
  int a = p[0] ? p[0] : 1;
  switch (final) {
    case 'A': t.Y = std::max(0, t.Y - a); break;
    case 'B': t.Y = std::min(t.Rows - 1, t.Y + a); break;
    case 'C': t.X = std::min(t.Cols - 1, t.X + a); break;
    case 'D': t.X = std::max(0, t.X - a); break;
    // Row first, then column, each cut to the screen: "4;7" gives Y 3 and X 6, and no parameters
    // give the top left corner.
    case 'H':
      t.Y = std::min(t.Rows, a) - 1;
      t.X = std::min(t.Cols, p.size() > 1 && p[1] ? p[1] : 1) - 1;
      break;
    // Clearing the screen also sends the cursor home here, which xterm does not do. The cursors
    // agree afterwards only if the layer's output places the cursor itself.
    case 'J':
      if (p[0] == 2) {
        EagerErase(0, t.Cols * t.Rows - 1);
        t.X = t.Y = 0;
      }
      break;
    case 'K':
      if (p[0] == 0)
        EagerErase(t.Y * t.Cols + t.X, t.Y * t.Cols + t.Cols - 1);
      else if (p[0] == 1)
        EagerErase(t.Y * t.Cols, t.Y * t.Cols + t.X);
      else if (p[0] == 2)
        EagerErase(t.Y * t.Cols, t.Y * t.Cols + t.Cols - 1);
      break;
    // Codes work from left to right on the attribute so far: "0;1;5" goes 7, 0x0F, 0x8F. A
    // foreground code keeps bit 3 and a background code keeps bit 7, so brightness and blink last
    // until a 0.
    case 'm':
      for (int v : p) {
        if (v == 0)
          t.Attr = 7;
        else if (v == 1)
          t.Attr |= 8;
        else if (v == 5)
          t.Attr |= 0x80;
        else if (v >= 30 && v <= 37)
          t.Attr = (t.Attr & 0xF8) | PcColourOf(v - 30);
        else if (v >= 40 && v <= 47)
          t.Attr = (t.Attr & 0x8F) | (PcColourOf(v - 40) << 4);
      }
      break;
  }
}

void EagerFeed(const std::string& bytes, bool utf8)
{
  TEagerTerm& t = Eager;
  for (char c : bytes) {
    uint8_t b = static_cast<uint8_t>(c);
    // The byte after the escape picks the kind: "[" opens a CSI, a parenthesis takes one more
    // byte, and anything else ends the sequence here. Cursor save and restore (ESC 7, ESC 8)
    // therefore do nothing on this terminal.
    if (t.State == 1) {
      t.State = b == '[' ? 2 : (b == '(' || b == ')') ? 3 : 0;
      t.Params.clear();
      continue;
    }
    if (t.State == 3) {
      t.State = 0;
      continue;
    }
    // A byte from 0x40 to 0x7E ends the sequence; all before it are parameters.
    if (t.State == 2) {
      if (b >= 0x40 && b <= 0x7E) {
        EagerCsi(static_cast<char>(b));
        t.State = 0;
      } else {
        t.Params += static_cast<char>(b);
      }
      continue;
    }
    // The lead byte tells the length, and each later byte adds six bits. E2 95 94 gives 2, then
    // 0x95, then 0x2554, the double top left corner, which is 0xC9 in the code page.
    if (utf8 && b >= 0x80) {
      t.Utf8Seq += static_cast<char>(b);
      uint8_t lead = t.Utf8Seq[0];
      size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      if (t.Utf8Seq.size() < need)
        continue;
      uint32_t code = lead & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
      for (size_t k = 1; k < need; k++)
        code = (code << 6) | (t.Utf8Seq[k] & 0x3F);
      t.Utf8Seq.clear();
      int ch = UnicodeToCp437(code);
      EagerGlyph(ch < 0 ? '?' : static_cast<uint8_t>(ch));
      continue;
    }
    switch (b) {
      case 27: t.State = 1; break;
      case '\r': t.X = 0; break;
      // A line feed keeps the column unless LfAsNewline is set, so the layer has to come out right
      // with both kinds of terminal.
      case '\n':
        if (t.LfAsNewline)
          t.X = 0;
        if (++t.Y == t.Rows) {
          EagerScroll();
          t.Y = t.Rows - 1;
        }
        break;
      // Stops at the first column and erases nothing.
      case '\b':
        if (t.X > 0)
          t.X--;
        break;
      // Without this case the bell would be drawn as a glyph, as default does with every other
      // byte.
      case 7: break;
      default: EagerGlyph(b); break;
    }
  }
}

// ---- The random run ----------------------------------------------------------

std::deque<std::string> History;

// Keeps the last 40 calls only: enough to see what led to a difference without printing a run of
// hundreds of steps.
void Note(const std::string& what)
{
  History.push_back(what);
  if (History.size() > 40)
    History.pop_front();
}

// Makes controls and high bytes readable in a failure message. The cast comes first because a
// signed char above 127 would be negative and print as more than two hex digits.
std::string Shown(const std::string& s)
{
  std::string r;
  for (char c : s) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b == 27)
      r += "\\e";
    else if (b < 32 || b >= 127) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02x", b);
      r += buf;
    } else
      r += c;
  }
  return r;
}

void Write(const std::string& s)
{
  Note("WriteText(\"" + Shown(s) + "\")");
  WriteText(s);
}

// Six in ten are printable ASCII (32 to 126), the rest 128 to 255. No control byte can come out,
// so escapes reach the layer only through RandomSequence and the kit.
std::string RandomText(int length)
{
  std::string s;
  for (int i = 0; i < length; i++) {
    uint32_t r = Random(10);
    if (r < 6)
      s += static_cast<char>(32 + Random(95));
    else
      s += static_cast<char>(128 + Random(128));
  }
  return s;
}

std::string Number(int n)
{
  return std::to_string(n);
}

bool WholeWindow()
{
  return WindowLeft() == 1 && WindowTop() == 1 && WindowRight() == ScreenWidth() &&
         WindowBottom() == ScreenHeight();
}

std::string RandomSequence()
{
  static const char* kFixed[] = {
      "\x1b[2J",
      "\x1b[J",
      "\x1b[0J",
      "\x1b[1J",
      "\x1b[K",
      "\x1b[0K",
      "\x1b[1K",
      "\x1b[2K",
      "\x1b[s",
      "\x1b[u",
      "\0337",
      "\0338",
      "\x1b[m",
      "\x1b[0m",
      "\x1b[H",
      "\x1b[;H",
      "\r",
      "\n",
      "\b",
      "\r\n",
      "\a",
      // unknown to the layer, passed through; none changes libvterm's screen
      "\x1b[?25l",
      "\x1b[?25h",
      "\x1b(U",
      "\x1b(B",
      "\x1b[6n",
      "\x1b[0c",
      "\x1b[2 q",
      "\x1b[?7h",
  };
  // Cases 4 and 5 both land in default, so a third of the sequences aim at the right edge, where
  // terminals differ most.
  switch (Random(6)) {
    case 0: return kFixed[Random(sizeof kFixed / sizeof kFixed[0])];
    case 1: {
      std::string s = "\x1b[";
      // No code to three codes; none gives "\x1b[m", which is a reset.
      int n = static_cast<int>(Random(4));
      for (int i = 0; i < n; i++) {
        static const int kSgr[] = {0,  1,  5,  7,  4,  22, 30, 31, 32, 33, 34, 35,
                                   36, 37, 40, 41, 42, 43, 44, 45, 46, 47, 39, 49};
        if (i)
          s += ';';
        s += Number(kSgr[Random(sizeof kSgr / sizeof kSgr[0])]);
      }
      return s + "m";
    }
    case 2: {
      std::string s = "\x1b[";
      // Form 0 leaves the count out, 2 includes an explicit 0, and 3 goes up to 200, past any edge
      // used here.
      uint32_t form = Random(4);
      if (form == 1)
        s += Number(1 + Random(30));
      else if (form == 2)
        s += Number(Random(3));
      else if (form == 3)
        s += Number(1 + Random(200));
      return s + "ABCD"[Random(4)];
    }
    case 3: {
      // Row and column may each be missing, 0 or beyond the screen: on 80 x 25 rows go up to 29
      // and columns up to 89.
      std::string s = "\x1b[";
      if (Random(5))
        s += Number(Random(30));
      if (Random(5))
        s += ";" + Number(Random(90));
      return s + (Random(2) ? "H" : "f");
    }
    default: {
      // a character in or next to the last column, or the bottom-right cell
      int rows = ScreenHeight(), cols = ScreenWidth();
      int y = Random(4) ? 1 + Random(rows) : rows;
      // One of the last three columns, so up to four characters often run over the margin; in the
      // bottom row that also scrolls.
      int x = cols - 2 + Random(3);
      return "\x1b[" + Number(y) + ";" + Number(x) + "H" + RandomText(1 + Random(4));
    }
  }
}

// Compares both terminals with ScreenCopy; returns the first difference.
std::string Compare(bool compareCursor)
{
  int cols = ScreenWidth(), rows = ScreenHeight();
  for (int y = 1; y <= rows; y++)
    for (int x = 1; x <= cols; x++) {
      uint8_t ch = ScreenCopyChar(x, y), attr = ScreenCopyAttr(x, y);
      uint8_t vch = VtCellChar(Vt, x, y), vattr = VtCellAttr(Vt, x, y);
      int i = (y - 1) * cols + (x - 1);
      char where[64];
      snprintf(where, sizeof where, "(%d,%d) ", x, y);
      // A blank shows no foreground: the terminal may keep another one.
      auto looksSame = [&](uint8_t c, uint8_t a) {
        return CellLookOf(c, a) == CellLookOf(ch, attr);
      };
      if (!looksSame(vch, vattr))
        return std::string(where) + "libvterm " + Number(vch) + "/" + Number(vattr) +
               ", ScreenCopy " + Number(ch) + "/" + Number(attr);
      if (!looksSame(Eager.Ch[i], Eager.At[i]))
        return std::string(where) + "eager " + Number(Eager.Ch[i]) + "/" + Number(Eager.At[i]) +
               ", ScreenCopy " + Number(ch) + "/" + Number(attr);
    }
  if (compareCursor) {
    // The layer's cursor counts within its window, the terminals' on the whole screen: with a left
    // edge of 11, column 5 is screen column 15.
    int x = WindowLeft() + CursorColumn() - 1, y = WindowTop() + CursorRow() - 1;
    if (VtCursorX(Vt) != x || VtCursorY(Vt) != y)
      return "libvterm cursor " + Number(VtCursorX(Vt)) + "," + Number(VtCursorY(Vt)) + " layer " +
             Number(x) + "," + Number(y);
    if (Eager.X + 1 != x || Eager.Y + 1 != y)
      return "eager cursor " + Number(Eager.X + 1) + "," + Number(Eager.Y + 1) + " layer " +
             Number(x) + "," + Number(y);
  }
  return "";
}

std::string HistoryText()
{
  std::string s;
  for (const std::string& h : History)
    s += "  " + h + "\n";
  return s;
}

// Whole codes, unfinished ones and plain text in any order. Neighbours can join into a new code,
// as "|1" does with a text that starts with "5".
std::string RandomPipeText()
{
  static const char* kCodes[] = {"|00", "|07", "|08", "|12", "|15", "|16", "|17",  "|23",
                                 "|CL", "|CR", "|24", "|cl", "|PA", "|",   "||00", "|1"};
  std::string s;
  int parts = 1 + Random(5);
  for (int i = 0; i < parts; i++)
    s += Random(2) ? kCodes[Random(sizeof kCodes / sizeof kCodes[0])] : RandomText(1 + Random(10));
  return s;
}

// One call of the terminal kit, which writes through the layer.
void KitCall(int cols, int rows)
{
  // From 0 to one past the far edge, so positions just off the screen are tried too.
  uint8_t x = static_cast<uint8_t>(Random(cols + 2)), y = static_cast<uint8_t>(Random(rows + 2));
  uint8_t attr = static_cast<uint8_t>(Random(256));
  switch (Random(8)) {
    case 0: {
      std::string t = RandomPipeText();
      Note("WritePipe(\"" + Shown(t) + "\")");
      WritePipe(t);
      break;
    }
    case 1: {
      std::string t = RandomPipeText();
      Note("WritePipeAt(" + Number(x) + "," + Number(y) + "," + Number(attr) + ",\"" + Shown(t) +
           "\")");
      WritePipeAt(x, y, attr, t);
      break;
    }
    case 2: {
      std::string t = RandomText(1 + Random(20));
      Note("WriteAt(" + Number(x) + "," + Number(y) + "," + Number(attr) + ",\"" + Shown(t) +
           "\")");
      WriteAt(x, y, attr, t);
      break;
    }
    case 3: {
      uint8_t fg = Random(18), bg = Random(10);
      Note("SendColour(" + Number(fg) + "," + Number(bg) + ")");
      SendColour(fg, bg);
      break;
    }
    case 4:
      Note("CursorToColumn(" + Number(x) + ")");
      CursorToColumn(x);
      break;
    case 5: {
      std::string t = RandomText(1 + Random(12));
      Note("PutTextAt(\"" + Shown(t) + "\"," + Number(x) + "," + Number(y) + "," + Number(attr) +
           ")");
      PutTextAt(t, x, y, attr);
      break;
    }
    case 6:
      if (cols >= 80 && rows >= 25 && WholeWindow()) {
        // The ranges keep the box at least 3 by 3 and inside 80 x 25: with x1 70, Random(9) adds
        // at most 8 and x2 is at most 80.
        uint8_t x1 = 1 + Random(70), y1 = 1 + Random(20);
        uint8_t x2 = x1 + 2 + Random(80 - x1 - 1), y2 = y1 + 2 + Random(25 - y1 - 1);
        Note("DrawWindow/DrawPanel(" + Number(x1) + "," + Number(y1) + "," + Number(x2) + "," +
             Number(y2) + ")");
        if (Random(2))
          DrawWindow(x1, y1, x2, y2, Random(8));
        else
          DrawPanel(x1, y1, x2, y2);
      }
      break;
    case 7:
      if (cols >= 80 && rows >= 25) {
        static TScreenBuf image;
        // The picture must come back exactly as it was, although everything was cleared in
        // between.
        Note("SaveScreen, ClearScreen, RestoreScreen");
        SaveScreen(image);
        ClearScreen();
        RestoreScreen(image);
      }
      break;
  }
}

void RunRandom(uint32_t seed, int steps, bool utf8, bool narrowWindows, int cols = 80,
               int rows = 25)
{
  ConsoleTestBegin(cols, rows);
  VtBegin(cols, rows);
  EagerBegin(cols, rows);
  Eager.LfAsNewline = seed % 3 == 0;
  History.clear();
  SetUtf8Output(utf8);
  if (seed % 5 == 0) {
    // A remote caller on a line that is no terminal: the door's own CR LF.
    ConsoleTestPlainOutput();
    UseRemoteLine();
  }
  // All draws follow from the seed, so the seed in a failure message repeats the same calls. An
  // added or removed Random call changes every run after it.
  Randomize(seed);
  for (int step = 0; step < steps; step++) {
    switch (Random(16)) {
      case 0:
      case 1:
      // Mostly 1 to 12 characters, but one time in eight up to 200, which wraps over several rows.
      case 2: Write(RandomText(1 + Random(Random(8) ? 12 : 200))); break;
      case 3:
      case 4:
      case 5:
      case 6: Write(RandomSequence()); break;
      case 7: {
        int x = static_cast<int>(Random(ScreenWidth() + 5)),
            y = static_cast<int>(Random(ScreenHeight() + 3));
        Note("MoveCursor(" + Number(x) + "," + Number(y) + ")");
        MoveCursor(x, y);
        break;
      }
      case 8:
      case 9: {
        // Set without any call to the layer, so the change shows only in what is written or
        // cleared later.
        TextAttribute = static_cast<uint8_t>(Random(256));
        Note("TextAttribute=" + Number(TextAttribute));
        break;
      }
      case 10:
        if (Random(4) == 0) {
          Note("ClearScreen");
          ClearScreen();
        }
        break;
      case 11:
        if (narrowWindows && Random(3) == 0) {
          int x1 = 1 + Random(cols), y1 = 1 + Random(rows);
          // Never past the screen: with x1 equal to cols, Random(1) is 0 and the window is one
          // column wide. Half of the windows are then stretched to the bottom right corner.
          int x2 = x1 + Random(cols + 1 - x1), y2 = y1 + Random(rows + 1 - y1);
          if (Random(2)) {
            x2 = cols;
            y2 = rows;
          }
          Note("SetWindow(" + Number(x1) + "," + Number(y1) + "," + Number(x2) + "," + Number(y2) +
               ")");
          SetWindow(x1, y1, x2, y2);
        } else if (narrowWindows) {
          Note("SetWindow(whole screen)");
          SetWindow(1, 1, cols, rows);
        }
        break;
      case 12: {
        Note("bottom-right");
        MoveCursor(cols, rows);
        Write(RandomText(1 + Random(3)));
        break;
      }
      case 13: {
        // Time passing, in pauses and in work without a wait: what is
        // collected goes out once a tick, part way through a picture.
        int ms = static_cast<int>(Random(30));
        Note("Pause(" + Number(ms) + "), then " + Number(ms / 2) + " ms of work");
        Pause(ms);
        KeyWaiting();
        ConsoleTestClockRuns(ms / 2);
        break;
      }
      case 14: KitCall(cols, rows); break;
      case 15: KitCall(cols, rows); break;
      default: break;
    }
    // Only about one step in three is compared, so the output of several calls also gets to go out
    // together; the last step always is.
    bool checkpoint = Random(3) == 0;
    if (checkpoint || step == steps - 1) {
      FlushConsole();
      std::string out = ConsoleTestTakeOutput();
      // The two flags are opposites: libvterm's helper is told !utf8, EagerFeed utf8.
      VtFeed(Vt, out, !utf8);
      // Queries such as "\x1b[6n" make libvterm answer; the answers are taken out and dropped,
      // since no one reads them here.
      VtTakeReplies(Vt);
      EagerFeed(out, utf8);
      std::string diff = Compare(true);
      // A failed ASSERT returns from RunRandom alone, which must stay void for it; the loop in the
      // test goes on to the next seed.
      ASSERT_EQ(diff, "") << "seed " << seed << " step " << step << "\n"
                          << HistoryText() << "output: " << Shown(out);
    }
  }
  ConsoleTestEnd();
}

}  // namespace

TEST(ConsoleVterm, RandomRunsWholeScreen)
{
  // The choices hang on the seed modulo 2, 3 and 5, so 30 seeds in a row meet every mix of
  // character set, line feed and plain output.
  for (uint32_t seed = 1; seed <= 60; seed++)
    RunRandom(seed, 600, seed % 2 == 0, false);
}

TEST(ConsoleVterm, RandomRunsWithWindows)
{
  for (uint32_t seed = 1000; seed <= 1030; seed++)
    RunRandom(seed, 400, seed % 2 == 1, true);
}

TEST(ConsoleVterm, RandomRunsOnOtherSizes)
{
  for (uint32_t seed = 2000; seed <= 2010; seed++) {
    RunRandom(seed, 400, seed % 2 == 0, seed % 3 == 0, 100, 30);
    RunRandom(seed, 400, seed % 2 == 1, seed % 3 == 1, 80, 24);
    // On 12 x 4 nearly every text wraps or scrolls. KitCall leaves out boxes and saved screens
    // below 80 x 25, here and on 80 x 24.
    RunRandom(seed, 200, true, true, 12, 4);
  }
}

// Both kinds of terminal agree with the layer about the last column and
// the bottom-right cell, for every attribute.
TEST(ConsoleVterm, LastColumnAndBottomRightCell)
{
  for (bool utf8 : {false, true}) {
    ConsoleTestBegin();
    SetUtf8Output(utf8);
    VtBegin(80, 25);
    EagerBegin(80, 25);
    History.clear();
    TextAttribute = 0x1E;
    ClearScreen();
    // Row 1 gets "B" and row 25 "Z", each in the last column; the "Z" fills the bottom right cell.
    for (int y = 1; y <= 25; y++) {
      MoveCursor(80, y);
      WriteText(std::string(1, static_cast<char>('A' + y)));
    }
    WriteText("\xdbnext");
    // Fills row 24 to its last cell and stops there, so the cursors are compared just after a full
    // row, where one terminal has wrapped and the other still waits.
    MoveCursor(79, 24);
    WriteText("xy");
    FlushConsole();
    std::string out = ConsoleTestTakeOutput();
    VtFeed(Vt, out, !utf8);
    EagerFeed(out, utf8);
    EXPECT_EQ(Compare(true), "") << Shown(out);
    EXPECT_EQ(ScreenCopyChar(80, 23), 'A' + 24);  // scrolled up one row
    EXPECT_EQ(ScreenCopyChar(1, 25), 0xDB);
    ConsoleTestEnd();
  }
}

// The layer's code page table against the system's own converter.
TEST(ConsoleVterm, CodePageTableMatchesIconv)
{
  iconv_t cd = iconv_open("UTF-8", "CP437");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 128; b < 256; b++) {
    char in = static_cast<char>(b);
    char out[8];
    // iconv moves these pointers and lowers the counts, so they are set afresh for each byte; pout
    // - out is then the length of the UTF-8 text.
    char* pin = &in;
    char* pout = out;
    size_t inLeft = 1, outLeft = sizeof out;
    ASSERT_NE(iconv(cd, &pin, &inLeft, &pout, &outLeft), static_cast<size_t>(-1)) << b;
    EXPECT_EQ(std::string(out, pout - out), Cp437ToUtf8(static_cast<uint8_t>(b))) << b;
  }
  iconv_close(cd);
}
