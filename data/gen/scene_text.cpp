// The text cells of the picture scripts: pipe-coded text, fills and
// panels, written over the pixels.
#include "data/gen/scene_script.h"

#include <cctype>

#include "base/cp437.h"

enum {
  kFullBlock = 219,
  kLowerHalf = 220,
  kUpperHalf = 223,
};

// Pipe-coded text as cells from (x, y), in the script's attribute; pipe
// codes change it as the door's renderer does. Returns false on a |
// that is not a colour code (the renderer would show it, but a | in our
// art is always a slip).
bool PutText(TScript& s, const std::string& utf8, int x, int y)
{
  std::string bad;
  std::string text = Utf8ToCp437(WithVersion(s, utf8), bad);
  if (!bad.empty())
    return Fail(s, "no CP437 form for " + bad);
  int column = x;
  for (size_t i = 0; i < text.size(); i++) {
    unsigned char ch = text[i];
    if (ch == '|') {
      int code = -1;
      if (i + 2 < text.size() && isdigit(static_cast<unsigned char>(text[i + 1])) &&
          isdigit(static_cast<unsigned char>(text[i + 2])))
        code = (text[i + 1] - '0') * 10 + (text[i + 2] - '0');
      if (code < 0 || code > 23)
        return Fail(s, "a | that is no colour code");
      if (code < 8)
        s.Attr = uint8_t((s.Attr & 0x70) | code);
      else if (code < 16)
        s.Attr = uint8_t((s.Attr & 0x70) | code);
      else
        s.Attr = uint8_t((s.Attr & 0x0F) | (code - 16) << 4);
      i += 2;
      continue;
    }
    if (column > kArtCols)
      return Fail(s, "text runs past column 78");
    PutCell(s.Art->Canvas, column - 1, y - 1, ch, s.Attr);
    column++;
  }
  return true;
}

static int VisibleLength(const std::string& utf8)
{
  int n = 0;
  for (size_t i = 0; i < utf8.size(); i++) {
    if (utf8[i] == '|' && i + 2 < utf8.size()) {
      i += 2;
      continue;
    }
    if ((utf8[i] & 0xC0) != 0x80)
      n++;
  }
  return n;
}

bool TextColumn(TScript& s, const std::string& word, const std::string& text, int& x)
{
  if (word == "c") {
    x = (kArtCols - VisibleLength(WithVersion(s, text))) / 2 + 1;
    return true;
  }
  return ToInt(s, word, x);
}

bool DoFill(TScript& s, const std::vector<std::string>& w)
{
  int x1, y1, x2, y2, attr;
  if (!NeedWords(s, w, 6) || !ToInt(s, w[1], x1) || !ToInt(s, w[2], y1) || !ToInt(s, w[3], x2) ||
      !ToInt(s, w[4], y2) || !ToHex(s, w[5], attr))
    return false;
  uint8_t ch = kBlank;
  if (w.size() >= 7) {
    std::string bad;
    std::string c = Utf8ToCp437(w[6], bad);
    if (c.size() != 1)
      return Fail(s, "fill wants one character");
    ch = uint8_t(c[0]);
  }
  for (int y = y1; y <= y2; y++)
    for (int x = x1; x <= x2; x++)
      PutCell(s.Art->Canvas, x - 1, y - 1, ch, uint8_t(attr));
  return true;
}

// A raised light grey panel: white top and left edges, dark grey bottom
// and right, as the door draws its own panels.
bool DoPanel(TScript& s, const std::vector<std::string>& w)
{
  int x1, y1, x2, y2;
  if (!NeedWords(s, w, 5) || !ToInt(s, w[1], x1) || !ToInt(s, w[2], y1) || !ToInt(s, w[3], x2) ||
      !ToInt(s, w[4], y2))
    return false;
  TArtCanvas& c = s.Art->Canvas;
  for (int y = y1 + 1; y < y2; y++)
    for (int x = x1 + 1; x < x2; x++)
      PutCell(c, x - 1, y - 1, kBlank, 0x70);
  for (int x = x1; x < x2; x++)
    PutCell(c, x - 1, y1 - 1, kUpperHalf, 0x7F);
  for (int y = y1; y < y2; y++)
    PutCell(c, x1 - 1, y - 1, kFullBlock, 0x7F);
  for (int x = x1; x <= x2; x++)
    PutCell(c, x - 1, y2 - 1, kLowerHalf, 0x78);
  for (int y = y1 + 1; y <= y2; y++)
    PutCell(c, x2 - 1, y - 1, kFullBlock, 0x78);
  PutCell(c, x2 - 1, y1 - 1, kLowerHalf, 0x78);
  PutCell(c, x1 - 1, y2 - 1, kUpperHalf, 0x7F);
  return true;
}
