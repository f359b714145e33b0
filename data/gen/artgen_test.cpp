// The committed fonts and art are exactly what the sources make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "data/gen/artgen.h"
#include "game/cards.h"

static std::string DataDir()
{
  const char* dir = getenv("BRENNICK_TEST_DATA");
  return dir ? dir : "data";
}

static std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(ArtGen, CommittedFilesMatchTheSources)
{
  TGeneration gen;
  std::string error;
  ASSERT_TRUE(GenerateArt(DataDir() + "/src", ProjectVersion(), gen, error)) << error;
  for (const TGenerated& file : gen.Files)
    EXPECT_TRUE(ReadFile(DataDir() + "/" + file.Path) == file.Bytes)
        << file.Path << " differs from its source: run the \"art\" target and commit the result";
}

// Where the game writes each font: the text, its column and row, and the
// last column and row the lettering may reach.
struct TFontUse {
  const char* Font;
  std::string Text;
  int Spacing;  // the game sets the letter spacing itself
  int Column, Row;
  int LastColumn, LastRow;
};

static std::vector<TFontUse> FontUses()
{
  std::vector<TFontUse> uses;
  for (const TPayRow& row : PayTable)
    uses.push_back({"hobbes.tdf", row.Banner, 1, row.BannerColumn, 2, 79, 8});
  uses.push_back({"hobbes.tdf", "Are you sure? (Y/N)", 1, 2, 1, 79, 8});
  uses.push_back({"filex.tdf", "Brennick", 1, 1, 2, 79, 6});
  for (char d = '0'; d <= '9'; d++)
    uses.push_back({"hemisphx.tdf", std::string(5, d) + "$", 0, 19, 1, 79, 8});
  // A card at column x: ranks from x + 4, "10" from x + 1, within x + 11 on
  // the top row (x + 12 is the card's rounded corner) and rows y to y + 3.
  for (const char* rank : {"2", "3", "4", "5", "6", "7", "8", "9", "J", "Q", "K", "A"})
    uses.push_back({"ansiltr4.tdf", rank, 1, 5 + 4, 12, 5 + 11, 12 + 3});
  uses.push_back({"ansiltr4.tdf", "10", 1, 5 + 1, 12, 5 + 11, 12 + 3});
  return uses;
}

static const TFontSource* FontNamed(const TGeneration& gen, const std::string& file)
{
  for (const TFontSource& font : gen.Context.Fonts)
    if (font.FileName == file)
      return &font;
  return nullptr;
}

// Measured on the drawings themselves; the same texts are drawn through
// the door's own font renderer below.
TEST(ArtGen, EveryTextFitsItsRegionByTheDrawings)
{
  TGeneration gen;
  std::string error;
  ASSERT_TRUE(GenerateArt(DataDir() + "/src", ProjectVersion(), gen, error)) << error;
  for (const TFontUse& use : FontUses()) {
    const TFontSource* font = FontNamed(gen, use.Font);
    ASSERT_NE(font, nullptr) << use.Font;
    int rows = 0;
    for (unsigned char c : use.Text) {
      if (c == ' ')
        continue;
      ASSERT_TRUE(font->Glyphs[c].Present) << use.Font << " lacks " << c;
      rows = std::max(rows, int(GlyphCells(font->Glyphs[c]).size()));
    }
    EXPECT_LE(use.Column + TextExtent(*font, use.Text, use.Spacing) - 1, use.LastColumn)
        << use.Font << " \"" << use.Text << "\"";
    EXPECT_LE(use.Row + rows - 1, use.LastRow) << use.Font << " \"" << use.Text << "\"";
  }
}
