// TDF: large lettering from TheDraw font files.
#include "art/TDF.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/strutil.h"
#include "term/console.h"

const char kFontSignature[] = "THEDRAW FONTS FILE";
const char kFontOpenError[] = "Error Opening File!";

std::string FontFilePath;
std::vector<TFontRecord> FontCatalogue;
uint8_t CurrentFont = 1;
TFontHeader CurrentFontHeader;
uint8_t FontSpacing;

// Glyphs never reach the last screen column nor rows below 25.
static const int kLastGlyphColumn = 79;
static const int kLastGlyphRow = 25;

static uint16_t Word16(const uint8_t* p)
{
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

TTDFont UnpackFontFileHeader(const uint8_t* bytes)
{
  TTDFont file;
  file.LengthChar = bytes[0];
  std::memcpy(file.Signature, bytes + 1, sizeof file.Signature);
  file.EndChar = bytes[19];
  return file;
}

TFontHeader UnpackFontHeader(const uint8_t* bytes)
{
  TFontHeader h;
  std::memcpy(h.Magic, bytes, 4);
  h.NameLength = bytes[4];
  std::memcpy(h.Name, bytes + 5, 12);
  std::memcpy(h.Reserved, bytes + 17, 4);
  h.FontType = bytes[21];
  h.Spacing = bytes[22];
  h.BlockSize = Word16(bytes + 23);
  for (int i = 0; i < 94; ++i)
    h.CharTable[i] = Word16(bytes + 25 + 2 * i);
  return h;
}

bool FontSignatureValid(const TTDFont& file)
{
  for (int i = 0; i < 18; ++i) {
    char c = file.Signature[i];
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    if (c != kFontSignature[i])
      return false;
  }
  return true;
}

bool FontHeaderValid(const TFontHeader& h)
{
  return h.Magic[0] == 0x55 && h.Magic[2] == 0x00 && h.Magic[3] == 0xFF;
}

// The current header and FontSpacing change together.
static void SetCurrentHeader(const TFontHeader& h)
{
  CurrentFontHeader = h;
  FontSpacing = h.Spacing;
}

static void InvalidateCurrentHeader()
{
  SetCurrentHeader(TFontHeader{});
}

static void ReportOpenError()
{
  WriteText(std::string(kFontOpenError) + "\r\n");
}

// Only a regular file is a font file: a directory, pipe or device under
// the name counts as a file that cannot be opened.
static std::FILE* OpenFontFile()
{
  int fd = OpenRegularFile(FontFilePath);
  if (fd < 0)
    return nullptr;
  std::FILE* f = fdopen(fd, "rb");
  if (!f)
    close(fd);
  return f;
}

static bool ReadExactly(std::FILE* f, uint8_t* buf, size_t n)
{
  return std::fread(buf, 1, n, f) == n;
}

void ResetFontModule()
{
  FontFilePath.clear();
  FontCatalogue.clear();
  CurrentFont = 1;
  InvalidateCurrentHeader();
}

// Steps through the file one header size at a time past invalid headers
// and one glyph block past valid ones. A header cut short by the end of
// the file is not catalogued.
static void ScanFonts(std::FILE* f)
{
  uint8_t buf[kFontHeaderSize];
  long pos = kFontFileHeaderSize;
  while (FontCatalogue.size() < static_cast<size_t>(kMaxFonts)) {
    if (std::fseek(f, pos, SEEK_SET) != 0 || !ReadExactly(f, buf, sizeof buf))
      break;
    TFontHeader h = UnpackFontHeader(buf);
    if (!FontHeaderValid(h)) {
      pos += kFontHeaderSize;
      continue;
    }
    TFontRecord rec;
    rec.Name.assign(h.Name, std::min<int>(h.NameLength, 12));
    rec.Offset = static_cast<int32_t>(pos);
    rec.FontType = h.FontType;
    FontCatalogue.push_back(rec);
    CurrentFont = static_cast<uint8_t>(FontCatalogue.size());
    pos += kFontHeaderSize + h.BlockSize;
  }
}

void LoadFont(const std::string& path)
{
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return;
  FontFilePath = path;
  std::FILE* f = OpenFontFile();
  if (!f) {
    ReportOpenError();
    return;
  }
  // Whatever the file holds, the previous font is gone from here on.
  FontCatalogue.clear();
  InvalidateCurrentHeader();
  uint8_t head[kFontFileHeaderSize];
  if (ReadExactly(f, head, sizeof head) && FontSignatureValid(UnpackFontFileHeader(head))) {
    ScanFonts(f);
  }
  std::fclose(f);
  if (!FontCatalogue.empty())
    SelectFont(CurrentFont);
}

bool SelectFont(int n)
{
  if (n < 1 || n > static_cast<int>(FontCatalogue.size()))
    return false;
  std::FILE* f = OpenFontFile();
  if (!f) {
    ReportOpenError();
    return false;
  }
  uint8_t buf[kFontHeaderSize];
  bool whole =
      std::fseek(f, FontCatalogue[n - 1].Offset, SEEK_SET) == 0 && ReadExactly(f, buf, sizeof buf);
  std::fclose(f);
  // A header cut short on disk since the scan is no header at all.
  if (!whole) {
    InvalidateCurrentHeader();
    return false;
  }
  SetCurrentHeader(UnpackFontHeader(buf));
  if (!FontHeaderValid(CurrentFontHeader))
    return false;
  CurrentFont = static_cast<uint8_t>(n);
  return true;
}

static int GlyphRowLimit()
{
  return std::min(kLastGlyphRow, WindowBottom() - WindowTop() + 1);
}

// A cell byte is a picture character; control bytes never reach the
// terminal as controls.
static void WriteGlyphCell(uint8_t b)
{
  if (b < 32 || b == 127) {
    WriteText(SafeText(std::string(1, static_cast<char>(b))));
  } else {
    WriteChar(static_cast<char>(b));
  }
}

// Reads cell data up to the end byte. Positions are tracked here rather
// than read back from the console, which ignores moves outside the
// window; cells outside columns 1-79 and rows 1-25 are dropped, but a
// colour cell's attribute is applied all the same.
static void DrawCells(std::FILE* f, int x, int y, bool colour)
{
  int rowLimit = GlyphRowLimit();
  int row = y;
  int col = x;
  MoveCursor(x, y);
  for (;;) {
    int b = std::fgetc(f);
    if (b == EOF || b == 0)
      return;
    if (b == 13) {
      ++row;
      col = x;
      if (row > rowLimit)
        return;
      MoveCursor(x, row);
      continue;
    }
    if (colour) {
      int attr = std::fgetc(f);
      if (attr == EOF)
        return;  // a cell cut short draws nothing
      TextAttribute = static_cast<uint8_t>(attr);
    }
    if (col >= 1 && col <= kLastGlyphColumn && row >= 1 && row <= rowLimit) {
      if (CursorColumn() != col || CursorRow() != row)
        MoveCursor(col, row);
      WriteGlyphCell(static_cast<uint8_t>(b));
    }
    ++col;
  }
}

uint8_t DrawGlyph(int x, int y, uint8_t ch)
{
  if (!FontHeaderValid(CurrentFontHeader))
    return 0;
  if (ch == ' ')
    return 1;
  std::FILE* f = OpenFontFile();
  if (!f) {
    ReportOpenError();
    return 1;
  }
  uint16_t entry = (ch >= 33 && ch <= 126) ? CurrentFontHeader.CharTable[ch - 33] : kNoGlyph;
  if (entry == kNoGlyph || CurrentFont < 1 || CurrentFont > FontCatalogue.size()) {
    std::fclose(f);
    return 1;
  }
  long at = static_cast<long>(FontCatalogue[CurrentFont - 1].Offset) + kFontHeaderSize + entry;
  uint8_t head[2];
  // A glyph that lies past the end of the file is absent.
  if (std::fseek(f, at, SEEK_SET) != 0 || !ReadExactly(f, head, sizeof head)) {
    std::fclose(f);
    return 1;
  }
  TFontChar glyph{head[0], head[1]};
  DrawCells(f, x, y, CurrentFontHeader.FontType == ftColour);
  std::fclose(f);
  return glyph.Width;
}

void WriteFontText(uint8_t x, uint8_t y, const std::string& text)
{
  MoveCursor(x, y);
  uint8_t type = CurrentFontHeader.FontType;
  if (type != ftBlock && type != ftColour)
    return;
  if (!FontHeaderValid(CurrentFontHeader))
    return;
  // The column never wraps: letters past the right edge stay cut off.
  int column = x;
  size_t n = std::min<size_t>(text.size(), 255);
  for (size_t i = 0; i < n; ++i) {
    column += DrawGlyph(column, y, static_cast<uint8_t>(text[i])) + FontSpacing;
  }
}
