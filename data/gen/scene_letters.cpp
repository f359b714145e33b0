// Lettering in our fonts in the picture scripts: painted into the pixels,
// or written in text cells as the door's font renderer writes it.
#include "data/gen/scene_script.h"

const TFontSource* FindFont(TScript& s, const std::string& name)
{
  for (const TFontSource& font : s.Context->Fonts)
    if (font.FileName == name + ".tdf")
      return &font;
  Fail(s, "no font " + name);
  return nullptr;
}

void WritePixels(TScript& s, const TFontSource& font, const std::string& text, int x, int y, int c)
{
  int column = x;
  for (unsigned char ch : text) {
    const TGlyphSource& glyph = font.Glyphs[ch < 127 ? ch : 0];
    if (ch < 33 || ch > 126 || !glyph.Present) {
      column += 1 + font.Spacing;
      continue;
    }
    for (int gy = 0; gy < int(glyph.Pixels.size()); gy++)
      for (int gx = 0; gx < glyph.Width; gx++)
        if (glyph.Pixels[gy][gx] != '.')
          Plot(s, column + gx, y + gy, c);
    column += glyph.Width + font.Spacing;
  }
}

// write font colour[/shadow] x y text: lettering painted into the pixels,
// with a shadow one pixel right and down (colour/shadow), or straight
// down (colour/shadowv); x may be c for centred.
bool DoWrite(TScript& s, const std::string& line, const std::vector<std::string>& w)
{
  if (!NeedWords(s, w, 6))
    return false;
  const TFontSource* font = FindFont(s, w[1]);
  if (font == nullptr)
    return false;
  int c, shadow = kTransparent, x, y, dx = 1;
  std::string colours = w[2];
  size_t slash = colours.find('/');
  if (!colours.empty() && colours.back() == 'v') {
    dx = 0;  // the shadow straight below, for lettering as wide as the screen
    colours.pop_back();
  }
  if (!ToColour(s, colours.substr(0, slash), c))
    return false;
  if (slash != std::string::npos && !ToColour(s, colours.substr(slash + 1), shadow))
    return false;
  std::string text = WithVersion(s, RestAfter(line, 5));
  if (!ToInt(s, w[4], y))
    return false;
  if (w[3] == "c")
    x = (kArtCols - TextExtent(*font, text, font->Spacing) - (shadow >= 0 ? dx : 0)) / 2 + 1;
  else if (!ToInt(s, w[3], x))
    return false;
  int extent = TextExtent(*font, text, font->Spacing) + (shadow >= 0 ? dx : 0);
  if (x < 1 || x + extent - 1 > kArtCols)
    return Fail(s, "lettering runs past the picture's edge");
  if (shadow >= 0)
    WritePixels(s, *font, text, x + dx, y + 1, shadow);
  WritePixels(s, *font, text, x, y, c);
  return true;
}

// cells font attr x y text: the lettering as the door's font renderer
// writes it, every byte of a glyph row in the given attribute.
bool DoCells(TScript& s, const std::string& line, const std::vector<std::string>& w)
{
  if (!NeedWords(s, w, 6))
    return false;
  const TFontSource* font = FindFont(s, w[1]);
  int attr, x, y;
  if (font == nullptr || !ToHex(s, w[2], attr) || !ToInt(s, w[3], x) || !ToInt(s, w[4], y))
    return false;
  int column = x;
  for (unsigned char ch : RestAfter(line, 5)) {
    const TGlyphSource& glyph = font->Glyphs[ch < 127 ? ch : 0];
    if (ch < 33 || ch > 126 || !glyph.Present) {
      column += 1 + font->Spacing;
      continue;
    }
    std::vector<std::string> rows = GlyphCells(glyph);
    for (int r = 0; r < int(rows.size()); r++)
      for (int i = 0; i < int(rows[r].size()); i++)
        PutCell(s.Art->Canvas, column + i - 1, y + r - 1, uint8_t(rows[r][i]), uint8_t(attr));
    column += glyph.Width + font->Spacing;
  }
  return true;
}
