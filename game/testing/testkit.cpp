/*
 * Builds a throwaway home folder with tiny generated fonts and turns the console's screen into
 * text that can be compared with stored files. One folder exists at a time, held in file-level
 * state: it must be made before files are written into it, and making another replaces it.
 * Snapshots are compared as plain text, and a mismatch writes the actual screen to the temp
 * directory and reports the first line that differs.
 */
#include "game/testing/testkit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "base/home.h"
#include "base/testing/tempdir.h"
#include "term/console.h"

namespace fs = std::filesystem;

static std::optional<TTempDir> FixtureDir;
static fs::path FixtureHome;

// Low byte first: 0x1234 is written as 0x34, 0x12. Bits above the sixteenth are lost.
static void PutWord(std::string& out, unsigned value)
{
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

// A one-font block TheDraw file: glyph c is one column wide, c over marker.
static std::string FixtureFont(char marker)
{
  std::string glyphs;
  std::string table;
  for (int c = 33; c <= 126; c++) {
    // The offset is taken before the glyph is added, so it marks the glyph's start. Glyphs are six
    // bytes each, which puts 'A' (65) at (65 - 33) * 6 = 192.
    PutWord(table, static_cast<unsigned>(glyphs.size()));
    glyphs += '\x01';  // width
    glyphs += '\x02';  // height
    glyphs += static_cast<char>(c);
    glyphs += '\r';
    glyphs += marker;
    glyphs += '\0';
  }
  std::string file = "\x13TheDraw FONTS file\x1A";
  // The length is given because the text holds a zero byte, at which a plain literal would end.
  file += std::string("\x55\xAA\x00\xFF", 4);
  // The length of the name, which then fills a field of 12 bytes padded with zeros.
  file += '\x07';
  file += std::string("Fixture\0\0\0\0\0", 12);
  file += std::string(4, '\0');
  file += '\x01';  // block font
  file += '\x00';  // spacing
  PutWord(file, static_cast<unsigned>(glyphs.size()));
  file += table;
  return file + glyphs;
}

std::string MakeFixtureHome()
{
  FixtureDir.emplace("brennick-game");
  FixtureHome = FixtureDir->Path;
  fs::create_directories(FixtureHome / "files");
  fs::create_directories(FixtureHome / "images");
  WriteFile(FixtureHome / "files" / "ansiltr4.tdf", FixtureFont('r'));
  WriteFile(FixtureHome / "files" / "hemisphx.tdf", FixtureFont('s'));
  WriteFile(FixtureHome / "files" / "hobbes.tdf", FixtureFont('b'));
  WriteFile(FixtureHome / "files" / "filex.tdf", FixtureFont('t'));
  // Callers append names directly to HomeDir, so the closing slash is required. No art is made
  // here; a test that needs some adds it with WriteHomeFile.
  HomeDir = FixtureHome.string() + "/";
  return HomeDir;
}

void WriteHomeFile(const std::string& relative, const std::string& bytes)
{
  WriteFile(FixtureHome / relative, bytes);
}

// HomeDir is left as it was, so it names the old folder until the next MakeFixtureHome.
void RemoveFixtureHome()
{
  FixtureDir.reset();
}

// For example "A B" with marker 'r' gives "ArBr".
std::string FixtureLetters(const std::string& text, char marker)
{
  std::string out;
  for (char c : text)
    if (c != ' ')
      out += std::string(1, c) + marker;
  return out;
}

static std::string CellText(uint8_t ch)
{
  switch (ch) {
    case 219: return "\u2588";
    case 220: return "\u2584";
    case 221: return "\u258C";
    case 222: return "\u2590";
    case 223: return "\u2580";
  }
  // All other codes share the question mark, so a snapshot cannot tell them apart; check such
  // cells with ScreenCopyChar.
  if (ch < 32 || ch > 126)
    return "?";
  return std::string(1, static_cast<char>(ch));
}

std::string ScreenSnapshot(int firstRow, int lastRow)
{
  static const char hex[] = "0123456789abcdef";
  std::ostringstream out;
  for (int y = firstRow; y <= lastRow; y++) {
    std::string text, fg, bg;
    for (int x = 1; x <= 80; x++) {
      text += CellText(ScreenCopyChar(x, y));
      // The attribute is split into its two hex digits: 0x7E gives e in the foreground line and 7
      // in the background line.
      fg += hex[ScreenCopyAttr(x, y) & 15];
      bg += hex[ScreenCopyAttr(x, y) >> 4];
    }
    char label[8];
    std::snprintf(label, sizeof label, "%02d", y);
    // All three prefixes are four characters wide, so each colour digit stands right under its
    // cell.
    out << label << " |" << text << "|\n   f" << fg << "\n   b" << bg << "\n";
  }
  return out.str();
}

// A file that cannot be opened reads as empty, so a snapshot not yet stored shows up as a
// difference.
static std::string ReadText(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void ExpectSnapshot(const std::string& name, const std::string& text)
{
  const char* data = std::getenv("BRENNICK_TEST_DATA");
  // This leaves only the helper; the calling test is marked failed but runs on.
  ASSERT_NE(data, nullptr) << "BRENNICK_TEST_DATA is not set";
  fs::path path = fs::path(data) / "test" / "game" / (name + ".txt");
  // Any value counts as set, even "0". Nothing is compared in this mode.
  if (std::getenv("BRENNICK_UPDATE_SNAPSHOTS")) {
    fs::create_directories(path.parent_path());
    WriteFile(path, text);
    return;
  }
  std::string expected = ReadText(path);
  if (expected == text)
    return;
  fs::path actual = fs::temp_directory_path() / (name + ".actual.txt");
  WriteFile(actual, text);
  // Name the first line that differs; the whole picture is in the file.
  std::istringstream a(expected), b(text);
  std::string lineA, lineB;
  int line = 1;
  while (std::getline(a, lineA) && std::getline(b, lineB) && lineA == lineB)
    line++;
  ADD_FAILURE() << "screen differs from " << path << " at line " << line
                << "\n  expected: " << lineA << "\n  actual:   " << lineB << "\nwhole screen in "
                << actual << " (BRENNICK_UPDATE_SNAPSHOTS=1 rewrites the snapshots)";
}
