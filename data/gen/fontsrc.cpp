/*
 * Turns a text drawing of a font into the bytes of a font file and measures text set in it.
 * LoadFontSource checks the drawing line by line and fills a TFontSource, which the other
 * functions only read. GlyphCells folds two pixel rows into one row of characters through CellOf
 * and relies on the loader's checks for pixels and row widths. BuildTdf and TextExtent both use
 * its rows, so text is measured from the same trimmed rows that go into the file.
 */
#include "data/gen/fontsrc.h"

#include <fstream>

enum {
  kFirstChar = 33,
  kLastChar = 126,
  kMissingGlyph = 0xFFFF,
};

static const char kSignature[] = "TheDraw FONTS file";

static bool IsPixel(char c)
{
  return c == '#' || c == '.' || (c >= '1' && c <= '3');
}

// "char X" starts a glyph; X is the one character after the blank.
static bool ReadGlyphHeader(const std::string& line, int& code)
{
  if (line.size() != 6 || line.compare(0, 5, "char ") != 0)
    return false;
  code = static_cast<unsigned char>(line[5]);
  return code >= kFirstChar && code <= kLastChar;
}

static bool Fail(std::string& error, const std::string& path, int lineNo, const std::string& text)
{
  error = path + ":" + std::to_string(lineNo) + ": " + text;
  return false;
}

bool LoadFontSource(const std::string& path, TFontSource& font, std::string& error)
{
  std::ifstream in(path);
  if (!in)
    return Fail(error, path, 0, "cannot open");
  font = TFontSource{};
  font.Spacing = 1;
  std::string line;
  int lineNo = 0;
  int code = 0;  // glyph being read, 0 between glyphs
  while (std::getline(in, line)) {
    lineNo++;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    int next = 0;
    if (ReadGlyphHeader(line, next) || line.empty() || line[0] == ';')
      code = 0;  // a glyph ends at a blank line, a comment or the next glyph
    // While a glyph is open each line counts as a pixel row, so a command such as "rows 8" right
    // after a drawing fails; a blank line or a comment must come first.
    if (code != 0) {
      TGlyphSource& glyph = font.Glyphs[code];
      for (char c : line)
        if (!IsPixel(c))
          return Fail(error, path, lineNo, "not a pixel: " + std::string(1, c));
      if (glyph.Pixels.empty())
        glyph.Width = int(line.size());
      else if (int(line.size()) != glyph.Width)
        return Fail(error, path, lineNo, "row width differs from the glyph's first row");
      if (int(glyph.Pixels.size()) == font.PixelRows)
        return Fail(error, path, lineNo, "more rows than the font has");
      glyph.Pixels.push_back(line);
      continue;
    }
    if (line.empty() || line[0] == ';')
      continue;
    if (next != 0) {
      if (font.PixelRows <= 0)
        return Fail(error, path, lineNo, "rows must come before the first glyph");
      if (font.Glyphs[next].Present)
        return Fail(error, path, lineNo, "glyph drawn twice");
      font.Glyphs[next].Present = true;
      code = next;
    } else if (line.compare(0, 5, "name ") == 0) {
      font.Name = line.substr(5);
      if (font.Name.size() > 12)
        return Fail(error, path, lineNo, "name longer than 12 characters");
    } else if (line.compare(0, 5, "file ") == 0) {
      font.FileName = line.substr(5);
    } else if (line.compare(0, 8, "spacing ") == 0) {
      font.Spacing = uint8_t(std::stoi(line.substr(8)));
    } else if (line.compare(0, 5, "rows ") == 0) {
      font.PixelRows = std::stoi(line.substr(5));
    } else {
      return Fail(error, path, lineNo, "unknown line");
    }
  }
  if (font.FileName.empty() || font.Name.empty())
    return Fail(error, path, lineNo, "name and file are needed");
  // Drawings may stop early: the rows below are dark.
  for (TGlyphSource& glyph : font.Glyphs) {
    if (!glyph.Present)
      continue;
    if (glyph.Pixels.empty())
      return Fail(error, path, lineNo, "a glyph without rows");
    // With 8 pixel rows a drawing of 5 gets three dark ones, as wide as the glyph because
    // GlyphCells reads both rows of a pair at the same x.
    while (int(glyph.Pixels.size()) < font.PixelRows)
      glyph.Pixels.push_back(std::string(glyph.Width, '.'));
  }
  return true;
}

// The character for one column of two pixel rows.
static char CellOf(char top, char bottom)
{
  static const char kShade[] = {char(176), char(177), char(178)};
  if (top == '#' && bottom == '#')
    return char(219);
  if (top == '#' && bottom == '.')
    return char(223);
  if (top == '.' && bottom == '#')
    return char(220);
  if (top == '.' && bottom == '.')
    return ' ';
  // A shade fills the whole cell; a lit half beside it wins.
  if (top == '#' || bottom == '#')
    return char(219);
  // Only shades and dark pixels are left here, at least one of them a shade. The upper shade wins:
  // '.' above '2' gives index 1, character 177, and '1' above '3' gives 176.
  char shade = top != '.' ? top : bottom;
  return kShade[shade - '1'];
}

std::vector<std::string> GlyphCells(const TGlyphSource& glyph)
{
  std::vector<std::string> rows;
  for (size_t y = 0; y < glyph.Pixels.size(); y += 2) {
    std::string row;
    for (int x = 0; x < glyph.Width; x++) {
      char top = glyph.Pixels[y][x];
      // An odd last row is paired with a dark one, so 5 pixel rows make 3 text rows.
      char bottom = y + 1 < glyph.Pixels.size() ? glyph.Pixels[y + 1][x] : '.';
      row += CellOf(top, bottom);
    }
    while (!row.empty() && row.back() == ' ')
      row.pop_back();
    rows.push_back(row);
  }
  // An empty row higher up stays, or the rows under it would move up.
  while (!rows.empty() && rows.back().empty())
    rows.pop_back();
  return rows;
}

static void PutWord(std::string& out, unsigned value)
{
  out += char(value & 0xFF);
  out += char((value >> 8) & 0xFF);
}

// The glyph data is built first because the header in front of it needs its size and each glyph's
// offset.
std::string BuildTdf(const TFontSource& font)
{
  std::string glyphs;
  unsigned offsets[kLastChar + 1];
  for (int c = kFirstChar; c <= kLastChar; c++) {
    const TGlyphSource& glyph = font.Glyphs[c];
    if (!glyph.Present) {
      offsets[c] = kMissingGlyph;
      continue;
    }
    offsets[c] = unsigned(glyphs.size());
    // Width and height are those of the full drawing, not of the trimmed rows: 7 pixel rows give
    // (7 + 1) / 2 = 4, even if GlyphCells returns fewer.
    glyphs += char(glyph.Width);
    glyphs += char((font.PixelRows + 1) / 2);
    std::vector<std::string> rows = GlyphCells(glyph);
    for (size_t r = 0; r < rows.size(); r++) {
      if (r > 0)
        glyphs += char(13);
      glyphs += rows[r];
    }
    glyphs += char(0);
  }
  std::string out;
  out += char(19);
  out += kSignature;
  out += char(26);
  out += char(0x55);
  out += char(0xAA);
  out += char(0x00);
  out += char(0xFF);
  out += char(font.Name.size());
  std::string name = font.Name;
  // The name field takes 12 bytes whatever the length stored before it: 6 letters are followed by
  // 6 zeros.
  name.resize(12, '\0');
  out += name;
  out += std::string(4, '\0');
  out += char(1);  // block font: drawn in the colour the game sets
  out += char(font.Spacing);
  PutWord(out, unsigned(glyphs.size()));
  for (int c = kFirstChar; c <= kLastChar; c++)
    PutWord(out, offsets[c]);
  return out + glyphs;
}

int TextExtent(const TFontSource& font, const std::string& text, int spacing)
{
  int column = 0;
  int extent = 0;
  for (unsigned char c : text) {
    const TGlyphSource* glyph =
        c >= kFirstChar && c <= kLastChar && font.Glyphs[c].Present ? &font.Glyphs[c] : nullptr;
    // A blank or undrawn character takes one column, the same step as in WritePixels, so centred
    // lettering lands where it was measured.
    if (glyph == nullptr) {
      column += 1 + spacing;
      continue;
    }
    for (const std::string& row : GlyphCells(*glyph))
      if (!row.empty() && column + int(row.size()) > extent)
        extent = column + int(row.size());
    // Spacing moves the next letter but does not count at the end. Two glyphs 5 wide with a widest
    // row of 4 and spacing 1 reach 4, then 6 + 4 = 10, while column ends at 12.
    column += glyph->Width + spacing;
  }
  return extent;
}
