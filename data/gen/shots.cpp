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
#include "base/home.h"
#include "base/random.h"
#include "base/testing/tempdir.h"
#include "data/gen/shotfile.h"
#include "game/cards.h"
#include "game/menu.h"
#include "game/play.h"
#include "game/table.h"
#include "game/topscore.h"
#include "scores/scores.h"
#include "term/boxes.h"
#include "term/console.h"
#include "term/pipe.h"

namespace fs = std::filesystem;

static std::string OutDir;
static int Shots;

// Draws one screen on a fresh console and keeps it under name.
static void Shoot(const std::string& name, const std::function<void()>& draw,
                  const std::string& keys = "")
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

static void ShootArt()
{
  std::vector<std::string> paths;
  for (const char* dir : {"files", "images"})
    for (const fs::directory_entry& entry : fs::directory_iterator(HomeDir + dir))
      if (entry.path().extension() == ".ans")
        paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  for (const std::string& path : paths) {
    std::string name =
        fs::path(path).parent_path().filename().string() + "-" + fs::path(path).stem().string();
    // The top scorers clear the screen to light grey on blue first.
    uint8_t clear = fs::path(path).filename() == "joker.ans" ? 0x17 : 0x07;
    Shoot("art-" + name, [&] {
      TextAttribute = clear;
      ClearScreen();
      ShowAnsi(path);
    });
  }
}

static void SetUpTable()
{
  ClearHolds();
}

// The table with five faces up, as after a deal.
static void DrawDealtTable()
{
  static const Card kHand[6] = {{}, {3, 10}, {1, 11}, {4, 12}, {2, 13}, {3, 14}};
  SetUpTable();
  DrawTable();
  for (int slot = 1; slot <= 5; slot++) {
    Hand[slot] = kHand[slot];
    DrawCardFace(CardColumn[slot], kCardTop, Hand[slot].Rank, Hand[slot].Suit);
  }
}

static void ShootGame()
{
  Shoot("menu", [] {
    SetUpTable();
    MainMenu();
  });
  Shoot(
      "menu-lit-ten",
      [] {
        SetUpTable();
        MainMenu();
      },
      "\x1b[B\x1b[B");
  // A dealt hand: the first and third cards held, the cursor on the third.
  Shoot(
      "play-arcade-holds",
      [] {
        SetUpTable();
        Randomize(7);
        GameMode = kModeArcade;
        PlayGame();
      },
      " \x1b[C\x1b[C ");
  Shoot(
      "play-ten",
      [] {
        SetUpTable();
        Randomize(8);
        GameMode = kModeTen;
        PlayGame();
      },
      "\x1b[B");
  Shoot("play-free", [] {
    SetUpTable();
    Randomize(9);
    GameMode = kModeFree;
    PlayGame();
  });
  Shoot(
      "play-quit-question",
      [] {
        SetUpTable();
        Randomize(10);
        GameMode = kModeArcade;
        PlayGame();
      },
      "\x1b");
  Shoot("score-panel-12345", [] {
    DrawDealtTable();
    DrawScorePanel(
        {.Score = 12345, .HandsLeft = 7, .NextTarget = ImageTarget(24), .Mode = kModeArcade});
    DrawDrawButton(kButtonColumn, kButtonTop);
  });
  int n = 0;
  for (const TPayRow& row : PayTable) {
    char name[32];
    snprintf(name, sizeof name, "banner-%02d", ++n);
    Shoot(name, [&] {
      DrawDealtTable();
      ShowHandBanner(row.BannerColumn, row.Banner);
    });
  }
  // Every rank on every suit, ten cards a screen.
  static const char* const kSuitNames[5] = {"", "spades", "clubs", "hearts", "diamonds"};
  for (int suit = 1; suit <= 4; suit++)
    for (int part = 0; part < 2; part++)
      Shoot(std::string("cards-") + kSuitNames[suit] + "-" + std::to_string(part + 1), [&] {
        SetUpTable();
        for (int i = 0; i < 10; i++) {
          int rank = 2 + part * 10 + i;
          if (rank <= 14)
            DrawCardFace(CardColumn[1 + i % 5], i < 5 ? 2 : 13, rank, suit);
        }
      });
}

static void ShootTopScorers()
{
  CreateScoreFile();
  Shoot(
      "top-scorers", [] { ShowTopScorers(); }, "\r");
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
  TTempDir home("brennick-shots");
  if (home.Path.empty())
    return 1;
  HomeDir = home.Path.string() + "/";
  for (const char* dir : {"files", "images"})
    fs::create_directory_symlink(fs::absolute(fs::path(argv[1]) / dir), HomeDir + dir);
  ShootArt();
  ShootGame();
  ShootTopScorers();
  printf("%d screens in %s\n", Shots, OutDir.c_str());
  return 0;
}
