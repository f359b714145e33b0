// TDF: large lettering from TheDraw font files (.tdf).
//
// A file holds one or more fonts. Only the catalogue of font headers and
// a copy of the current font's header are kept in memory; every glyph is
// read from the file at the moment it is drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// File header, 20 bytes at offset 0.
struct TTDFont {
  uint8_t LengthChar;
  char Signature[18];  // "THEDRAW FONTS FILE" in any mix of case
  uint8_t EndChar;
};

// Font header, 213 bytes, followed at once by its glyph block.
struct TFontHeader {
  uint8_t Magic[4];  // 0x55, any, 0x00, 0xFF
  uint8_t NameLength;
  char Name[12];
  uint8_t Reserved[4];
  uint8_t FontType;        // ftOutline, ftBlock or ftColour
  uint8_t Spacing;         // blank columns after every character
  uint16_t BlockSize;      // bytes of glyph data after the header
  uint16_t CharTable[94];  // glyph offsets for '!'..'~'; kNoGlyph if absent
};

// Start of a glyph, followed by its cell data.
struct TFontChar {
  uint8_t Width;   // the advance, before the letter spacing
  uint8_t Height;  // not used for drawing
};

// One valid font of the loaded file.
struct TFontRecord {
  std::string Name;  // at most 12 characters
  int32_t Offset;    // file offset of the font header
  uint8_t FontType;
};

enum { ftOutline = 0, ftBlock = 1, ftColour = 2 };

constexpr int kFontFileHeaderSize = 20;
constexpr int kFontHeaderSize = 213;
constexpr int kMaxFonts = 255;
constexpr uint16_t kNoGlyph = 0xFFFF;
extern const char kFontSignature[];  // "THEDRAW FONTS FILE"
extern const char kFontOpenError[];  // "Error Opening File!"

extern std::string FontFilePath;
extern std::vector<TFontRecord> FontCatalogue;
extern uint8_t CurrentFont;  // 1-based index into FontCatalogue
extern TFontHeader CurrentFontHeader;
// Letter spacing of the current font, set by LoadFont; callers may
// overwrite it for the following WriteFontText calls.
extern uint8_t FontSpacing;

// Catalogues the file's fonts and makes the last valid one current.
void LoadFont(const std::string& path);
// Draws text in the current font with its top-left corner at (x, y).
void WriteFontText(uint8_t x, uint8_t y, const std::string& text);

// Reads font n's header (1-based) into CurrentFontHeader; true if valid.
bool SelectFont(int n);
// Draws one character at (x, y); the result is its advance.
uint8_t DrawGlyph(int x, int y, uint8_t ch);

// Record unpacking, byte by byte, little-endian.
TTDFont UnpackFontFileHeader(const uint8_t* bytes);
TFontHeader UnpackFontHeader(const uint8_t* bytes);
bool FontSignatureValid(const TTDFont& file);
bool FontHeaderValid(const TFontHeader& header);

// Back to the state at program start: no file, no fonts.
void ResetFontModule();
