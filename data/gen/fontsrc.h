// Block fonts drawn as pixel grids in text files, and the TheDraw font
// files made from them.
//
// A glyph is drawn with '#' for a lit pixel and '.' for a dark one; the
// digits 1, 2 and 3 are light, medium and dark shade. Two pixel rows make
// one text row: the upper and lower half blocks, the full block, or a
// shade character when a shade is drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TGlyphSource {
  bool Present;
  int Width;                        // columns the text advances, before spacing
  std::vector<std::string> Pixels;  // pixel rows, Width characters each
};

struct TFontSource {
  std::string Name;          // at most 12 characters, kept in the font header
  std::string FileName;      // the file under files/, e.g. "hobbes.tdf"
  uint8_t Spacing;           // letter spacing stored in the header
  int PixelRows;             // pixel rows of every drawing in the file
  TGlyphSource Glyphs[127];  // by character code; 33 to 126 are used
};

// Reads a font source. On failure error tells the line and the fault.
bool LoadFontSource(const std::string& path, TFontSource& font, std::string& error);

// The text rows of a glyph as CP437 characters, blanks at the end of each
// row cut (block fonts write every byte of a row, so trailing blanks would
// wipe what lies beside the letter), empty rows at the bottom dropped.
std::vector<std::string> GlyphCells(const TGlyphSource& glyph);

// The bytes of a TheDraw font file holding this one block font.
std::string BuildTdf(const TFontSource& font);

// The columns text covers when written with this spacing: from its first
// column to the last column a glyph row reaches (0 for nothing drawn).
int TextExtent(const TFontSource& font, const std::string& text, int spacing);
