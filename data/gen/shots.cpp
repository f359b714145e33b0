// brennick_shots DATA OUT: draws the door's art and lettering through its
// own console layer (in test mode), font module and art renderer, and
// writes every screen as OUT/NAME.ans, a file ansilove turns into a
// picture (scripts/render_screens.sh does both). DATA is the directory
// holding files/ and images/.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "art/TDF.h"
#include "art/ansi.h"
#include "data/gen/shotfile.h"
#include "game/cards.h"
#include "game/home.h"
#include "scores/scores.h"
#include "scores/topscore.h"
#include "term/boxes.h"
#include "term/console.h"
#include "term/pipe.h"

namespace fs = std::filesystem;

static std::string OutDir;
static int Shots;

// Draws one screen on a fresh console and keeps it under name.
static void Shoot(const std::string& name, const std::function<void()>& draw, const std::string& keys = "")
{
  ConsoleTestBegin(80, 25);
  ConsoleTestKeys(keys);
  ResetAnsiModule();
  ResetFontModule();
  TextAttribute = 7;
  ClearScreen();
  try {
    draw();
  } catch (const TConsoleQuit&) {
    // The keys ran out: the screen stays as it was drawn.
  }
  std::string ans = ScreenToAns([](int x, int y, uint8_t& ch, uint8_t& attr) {
    ch = ScreenCopyChar(x, y);
    attr = ScreenCopyAttr(x, y);
  });
  ConsoleTestEnd();
  std::ofstream(OutDir + "/" + name + ".ans", std::ios::binary) << ans;
  Shots++;
}

static std::string Font(const char* file)
{
  return HomeDir + "files/" + file;
}

static void ShootArt()
{
  std::vector<std::string> paths;
  for (const char* dir : {"files", "images"})
    for (const fs::directory_entry& entry : fs::directory_iterator(HomeDir + dir))
      if (entry.path().extension() == ".ans")
        paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  for (const std::string& path : paths) {
    std::string name = fs::path(path).parent_path().filename().string() + "-" + fs::path(path).stem().string();
    // The top scorers clear the screen to light grey on blue first.
    uint8_t clear = fs::path(path).filename() == "joker.ans" ? 0x17 : 0x07;
    Shoot("art-" + name, [&] {
      TextAttribute = clear;
      ClearScreen();
      ShowAnsi(path);
    });
  }
}

static void ShootLettering()
{
  int n = 0;
  for (const TPayRow& row : PayTable) {
    char name[32];
    snprintf(name, sizeof name, "banner-%02d", ++n);
    Shoot(name, [&] {
      LoadFont(Font("hobbes.tdf"));
      SetForeground(5);
      FontSpacing = 1;
      WriteFontText(row.BannerColumn, 2, row.Banner);
    });
  }
  Shoot("banner-quit", [] {
    LoadFont(Font("hobbes.tdf"));
    SetForeground(5);
    FontSpacing = 1;
    WriteFontText(2, 1, "Are you sure? (Y/N)");
  });
  Shoot("title-menu", [] {
    SetForeground(13);
    LoadFont(Font("filex.tdf"));
    FontSpacing = 1;
    WriteFontText(1, 2, "Brennick");
    DrawPanel(30, 7, 50, 16);
    SetForeground(117);
    WriteCentred(" Main Menu ", 7);
  });
  Shoot("score-digits", [] {
    MoveCursor(3, 7);
    WritePipe("|16|11Score:");
    SetForeground(15);
    LoadFont(Font("hemisphx.tdf"));
    FontSpacing = 0;
    WriteFontText(19, 1, "01234$");
    WriteFontText(19, 9, "56789$");
    WriteFontText(19, 17, "00000$");
  });
  // Ranks on a light grey face, black for spades and clubs, red for
  // hearts and diamonds.
  Shoot("ranks", [] {
    static const char* const kRanks[] = {"2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K", "A"};
    for (int i = 0; i < 13; i++) {
      int x = 1 + (i % 7) * 11, y = 1 + (i / 7) * 12;
      for (int row = 0; row < 9; row++)
        WriteAt(uint8_t(x), uint8_t(y + row), 0x70, std::string(10, ' '));
      LoadFont(Font("ansiltr4.tdf"));
      FontSpacing = 1;
      TextAttribute = i % 2 ? 0x74 : 0x70;
      int column = i == 8 ? x + 0 : x + 3;  // "10" starts three columns before the others
      WriteFontText(uint8_t(column), uint8_t(y), kRanks[i]);
    }
  });
}

static void ShootTopScorers()
{
  CreateScoreFile();
  Shoot("top-scorers", [] { ShowTopScorers(); }, "\r");
}

int main(int argc, char** argv)
{
  if (argc < 3) {
    fprintf(stderr, "usage: %s DATA OUT\n", argv[0]);
    return 2;
  }
  OutDir = argv[2];
  fs::create_directories(OutDir);
  // A home of our own: the art from DATA, a score file made afresh.
  char tmpl[] = "/tmp/brennick-shots-XXXXXX";
  if (mkdtemp(tmpl) == nullptr)
    return 1;
  HomeDir = std::string(tmpl) + "/";
  for (const char* dir : {"files", "images"})
    fs::create_directory_symlink(fs::absolute(fs::path(argv[1]) / dir), HomeDir + dir);
  ShootArt();
  ShootLettering();
  ShootTopScorers();
  fs::remove_all(tmpl);
  printf("%d screens in %s\n", Shots, OutDir.c_str());
  return 0;
}
