/*
 * Builds the fonts and then the pictures in memory; nothing is written to disk here. The fonts
 * come first because each art script is loaded with the context that holds them. The first fault
 * ends the run with false and a message, and out then keeps what was made before it.
 */
#include "data/gen/artgen.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

// A directory that cannot be opened gives an empty list, not an exception. Directory order is
// unspecified, so sorting keeps the output order the same everywhere.
static std::vector<std::string> SourcesIn(const std::string& dir)
{
  std::vector<std::string> paths;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".txt")
      paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string ProjectVersion()
{
  return BRENNICK_VERSION;
}

bool GenerateArt(const std::string& srcDir, const std::string& version, TGeneration& out,
                 std::string& error)
{
  out = TGeneration{};
  out.Context.Version = version;
  for (const std::string& path : SourcesIn(srcDir + "/fonts")) {
    TFontSource font;
    if (!LoadFontSource(path, font, error))
      return false;
    std::string bytes = BuildTdf(font);
    // The limit is on what remains after 233 bytes are taken off: a file of 65768 bytes passes,
    // one of 65769 does not.
    if (bytes.size() - 213 - 20 > 0xFFFF) {
      error = path + ": glyphs take more than 65535 bytes";
      return false;
    }
    out.Files.push_back(TGenerated{"files/" + font.FileName, bytes});
    out.Context.Fonts.push_back(font);
  }
  if (out.Context.Fonts.empty()) {
    error = srcDir + "/fonts: no font sources";
    return false;
  }
  for (const std::string& path : SourcesIn(srcDir + "/art")) {
    TArtFile art;
    if (!LoadArtScript(path, out.Context, art, error))
      return false;
    // The renderer takes | and the two bytes after it as a colour code or
    // a position marker, so art never shows one.
    for (int y = 0; y < kArtRows; y++)
      for (int x = 0; x < kArtCols; x++)
        if (ShownCell(art.Canvas, x, y).Ch == '|') {
          error =
              path + ": a | at column " + std::to_string(x + 1) + ", row " + std::to_string(y + 1);
          return false;
        }
    std::string bytes = EncodeArt(art.Canvas, art.Pipe);
    int paced = PacedBytes(bytes);
    // A limit of 0 turns the check off; a picture exactly at its limit passes.
    if (art.PacedLimit > 0 && paced > art.PacedLimit) {
      error = path + ": " + std::to_string(paced) + " bytes to draw paced, more than " +
              std::to_string(art.PacedLimit);
      return false;
    }
    out.Files.push_back(TGenerated{art.Output, bytes});
    out.Pictures.push_back(art);
  }
  return true;
}
