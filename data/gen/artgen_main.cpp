// brennick_artgen SRC DATA [PREVIEW]: makes the fonts and art of the door
// from the sources in SRC (data/src) into DATA (data/). With PREVIEW, a
// directory, it also writes every picture there as a full-screen ANSI
// file for ansilove, and prints the size of each file made.
#include <cstdio>
#include <fstream>

#include "data/gen/artgen.h"
#include "data/gen/shotfile.h"

static bool WriteFile(const std::string& path, const std::string& bytes)
{
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return bool(out);
}

int main(int argc, char** argv)
{
  if (argc < 3) {
    fprintf(stderr, "usage: %s SRC DATA [PREVIEW]\n", argv[0]);
    return 2;
  }
  TGeneration gen;
  std::string error;
  if (!GenerateArt(argv[1], ProjectVersion(), gen, error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  for (const TGenerated& file : gen.Files) {
    std::string path = std::string(argv[2]) + "/" + file.Path;
    if (!WriteFile(path, file.Bytes)) {
      fprintf(stderr, "%s: cannot write\n", path.c_str());
      return 1;
    }
    printf("%-22s %6zu bytes, %6d paced\n", file.Path.c_str(), file.Bytes.size(),
           PacedBytes(file.Bytes));
  }
  if (argc < 4)
    return 0;
  for (const TArtFile& art : gen.Pictures) {
    std::string name = art.Output;
    for (char& c : name)
      if (c == '/')
        c = '-';
    std::string ans = ScreenToAns([&](int x, int y, uint8_t& ch, uint8_t& attr) {
      ch = ' ';
      attr = art.Canvas.ClearAttr;
      if (x <= kArtCols && y <= kArtRows) {
        TShownCell cell = ShownCell(art.Canvas, x - 1, y - 1);
        ch = cell.Ch;
        attr = cell.Attr;
      }
    });
    WriteFile(std::string(argv[3]) + "/" + name, ans);
  }
  return 0;
}
