// Writes the fuzzers' seed corpus (corpus-font/, corpus-art/) from the
// fixture fonts and a few hand-written pieces of art. Run from the top of
// the repository:
//   g++ -std=c++20 -I. tests/fuzz/make_seeds.cpp -o /tmp/make_seeds && /tmp/make_seeds tests/fuzz
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "art/testing/test_fonts.h"

static void Put(const std::string& dir, const std::string& name, const std::string& bytes)
{
  std::filesystem::create_directories(dir);
  // Binary mode keeps "\r\n" and control bytes as given; a seed of the same name is replaced.
  std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
}

// x, y, spacing, text length, text, font file.
static std::string FontSeed(int x, int y, int spacing, const std::string& text,
                            const std::string& file)
{
  std::string s;
  // Each number takes one byte, so 10, 3, 255 and "ABBA" give 0A 03 FF 04, then the four letters,
  // then the font file.
  s += static_cast<char>(x);
  s += static_cast<char>(y);
  s += static_cast<char>(spacing);
  s += static_cast<char>(text.size());
  return s + text + file;
}

// delay, key count, split, keys, art.
static std::string ArtSeed(int delay, const std::string& keys, int split, const std::string& art)
{
  std::string s;
  // The split byte goes before the keys, though it comes after them in the parameters: 1, "+*-/x"
  // and 255 give 01 05 FF, then the five keys.
  s += static_cast<char>(delay);
  s += static_cast<char>(keys.size());
  s += static_cast<char>(split);
  return s + keys + art;
}

int main(int argc, char** argv)
{
  std::string top = argc > 1 ? argv[1] : ".";
  std::string fonts = top + "/corpus-font", art = top + "/corpus-art";
  std::string block = BuildFont(SampleBlockFont());
  std::string colour = BuildFont(SampleColourFont());
  std::string outline = BuildFont(SampleOutlineFont());
  std::string three = BuildFontFile({block, outline, colour});
  std::string badMagic = block;
  // One changed byte spoils this copy; block itself stays whole for the other seeds.
  badMagic[2] = 0x01;

  Put(fonts, "block", FontSeed(1, 1, 255, "AB C", BuildFontFile({block})));
  Put(fonts, "colour", FontSeed(10, 3, 255, "ABBA", BuildFontFile({colour})));
  Put(fonts, "outline", FontSeed(5, 5, 255, "AAA", BuildFontFile({outline})));
  Put(fonts, "three", FontSeed(2, 2, 0, "BAB", three));
  // The spoiled font comes first, so a reader meets it before the good one.
  Put(fonts, "bad-magic", FontSeed(1, 1, 255, "A", BuildFontFile({badMagic, block})));
  Put(fonts, "mixed-case", FontSeed(1, 1, 1, "CAB", BuildFontFile({block}, "TheDraw Fonts File")));
  // Starts three columns and two rows from the corner of an 80 by 25 screen, so the text runs into
  // the edges.
  Put(fonts, "edge", FontSeed(78, 24, 255, "ABAB", BuildFontFile({colour})));
  // Ends the three-font file 7 bytes early.
  Put(fonts, "truncated", FontSeed(1, 1, 255, "AB", three.substr(0, three.size() - 7)));

  std::string e = "\x1b";
  // The form feed is written in octal because an octal escape ends after three digits; a hex one
  // would take the C of "Clear" as a further digit.
  Put(art, "text", ArtSeed(0, "", 128, "Hello\r\nWorld\n\tTab\x0e\x0f\014Clear"));
  Put(art, "colours",
      ArtSeed(0, "", 100,
              e + "[0;1;33;44mYellow" + e + "[7mRev" + e + "[5;31mBlink" + e + "[m" +
                  "|15|17Pipe|07|99|&5|4x||05\xdb\xb2\xb1\xb0"));
  Put(art, "cursor",
      ArtSeed(0, "", 60,
              e + "[10;20fA" + e + "[s" + e + "[5C" + e + "[3A" + e + "[2B" + e + "[9D" + e +
                  "[uB" + e + "[K" + e + "[6n" + e + "[2J" + e + "[?25l" + e + "X" + e + "[;H"));
  Put(art, "keys", ArtSeed(1, "+*-/x", 255, "Paced art with keys\r\n"));
  Put(art, "escape-key", ArtSeed(2, "a\x1b", 255, "Stopped"));
  // The adjacent literals join into one "[1;31mRed", so the file holds a whole sequence; only the
  // split byte can divide it.
  Put(art, "split-sequence",
      ArtSeed(0, "", 128,
              e +
                  "[1;3"
                  "1mRed" +
                  e + "[1|05Z"));
  // 30 rows of 82 characters pass both the 80 columns and the 25 rows, so the art has to deal with
  // long lines and scrolling. Colours repeat every 8 rows, letters every 26.
  std::string wide;
  for (int row = 0; row < 30; ++row)
    wide += e + "[3" + std::to_string(row % 8) + "m" + std::string(82, 'a' + row % 26) + "\r\n";
  Put(art, "scroll", ArtSeed(0, "", 200, wide + "end|"));
  // The length of 12 is 5 for "shown", 1 for the Ctrl-Z byte and 6 for "hidden".
  Put(art, "ctrl-z", ArtSeed(0, "", 255, std::string("shown\032hidden", 12)));
  return 0;
}
