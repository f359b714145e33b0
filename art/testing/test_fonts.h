// Builds small TheDraw font files in memory, for the font tests and the
// fuzzer's seed corpus. Every fixture font is made here, byte by byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TTestGlyph {
  uint8_t Ch;
  uint8_t Width;
  uint8_t Height;
  std::string Cells;  // cell data without the end byte 0
};

struct TTestFont {
  std::string Name;
  uint8_t Type;  // 0 outline, 1 block, 2 colour
  uint8_t Spacing;
  std::vector<TTestGlyph> Glyphs;
  uint8_t Magic1 = 0x1A;  // byte 1 of the magic, which may hold anything
};

inline void PutWord(std::string& s, size_t at, uint16_t v)
{
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

// Header and glyph block of one font; each glyph ends with the byte 0.
inline std::string BuildFont(const TTestFont& font)
{
  std::string block;
  std::vector<int> offset(94, -1);
  for (const TTestGlyph& g : font.Glyphs) {
    offset[g.Ch - 33] = static_cast<int>(block.size());
    block += static_cast<char>(g.Width);
    block += static_cast<char>(g.Height);
    block += g.Cells;
    block += '\0';
  }
  std::string h(213, '\0');
  h[0] = 0x55;
  h[1] = static_cast<char>(font.Magic1);
  h[2] = 0x00;
  h[3] = static_cast<char>(0xFF);
  h[4] = static_cast<char>(font.Name.size());
  for (size_t i = 0; i < font.Name.size() && i < 12; ++i)
    h[5 + i] = font.Name[i];
  h[21] = static_cast<char>(font.Type);
  h[22] = static_cast<char>(font.Spacing);
  PutWord(h, 23, static_cast<uint16_t>(block.size()));
  for (int i = 0; i < 94; ++i)
    PutWord(h, 25 + 2 * i, offset[i] < 0 ? 0xFFFF : static_cast<uint16_t>(offset[i]));
  return h + block;
}

inline std::string BuildFontFile(const std::vector<std::string>& fonts,
                                 const std::string& signature = "THEDRAW FONTS FILE")
{
  std::string file;
  file += '\x13';
  file += signature.substr(0, 18);
  file.resize(19, ' ');
  file += '\x1A';
  for (const std::string& f : fonts)
    file += f;
  return file;
}

// Colour cell data: each character followed by its attribute.
inline std::string ColourCells(const std::string& chars, uint8_t attr)
{
  std::string s;
  for (char c : chars) {
    if (c == '\r') {
      s += c;
      continue;
    }
    s += c;
    s += static_cast<char>(attr);
  }
  return s;
}

// Three sample fonts: a block font, a colour font and an outline font.
inline TTestFont SampleBlockFont()
{
  return {
      "Blocky", 1, 1, {{'A', 3, 2, "/#\\\r#-#"}, {'B', 3, 2, "##)\r##)"}, {'C', 2, 2, "#=\r#="}}};
}

inline TTestFont SampleColourFont()
{
  return {"Painted",
          2,
          0,
          {{'A', 2, 2, ColourCells("AA\raa", 0x1E)}, {'B', 3, 1, ColourCells("BBB", 0x4F)}}};
}

inline TTestFont SampleOutlineFont()
{
  return {"Lines", 0, 1, {{'A', 2, 1, "AB"}}};
}
