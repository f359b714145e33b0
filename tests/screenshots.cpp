// brennick_screenshots OUTDIR: plays the real door under a pseudo-terminal
// and writes the screens a sysop guide shows as .ans files (CP437, one
// colour sequence per change of attribute), read back from the terminal
// cell by cell: menu, a dealt hand with holds, a result banner, the
// reward picture, the top scorers after the game, the help and cards
// pages. scripts/screenshots.sh turns them into docs/*.png.
//
// BRENNICK_BIN names the program; its files/, images/ and brennick.ini
// must lie beside it, as the build lays them out.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/testing/tempdir.h"
#include "game/cards.h"
#include "game/play.h"
#include "scores/scores.h"
#include "term/console.h"
#include "term/testing/keybytes.h"
#include "tests/kit/install.h"
#include "tests/kit/pty.h"
#include "tests/kit/replay.h"

namespace fs = std::filesystem;

namespace {

// One screen as ANSI art: every row placed with a cursor move (so the
// renderer's line wrap never matters), colour only where it changes.
std::string ScreenAsAnsi(const TScreen& s)
{
  std::string out = "\x1b[0m";
  int last = -1;
  for (int y = 0; y < s.Rows; y++) {
    out += "\x1b[" + std::to_string(y + 1) + ";1H";
    for (int x = 0; x < s.Cols; x++) {
      uint8_t a = CellOf(s, x, y).Attr;
      if (a != last) {
        out += "\x1b[0;";
        if (a & 0x08)
          out += "1;";
        if (a & 0x80)
          out += "5;";
        out += std::string("3") + AnsiColourDigits[a & 7] + ";4" + AnsiColourDigits[(a >> 4) & 7] +
               "m";
        last = a;
      }
      uint8_t ch = CellOf(s, x, y).Char;
      out += static_cast<char>(ch < 32 || ch == 127 ? ' ' : ch);
    }
  }
  return out + "\x1b[0m";
}

fs::path OutDir;
bool Failed = false;

void Save(const char* name)
{
  WriteFile(OutDir / (std::string(name) + ".ans"), ScreenAsAnsi(TerminalScreen()));
  printf("%s.ans\n", name);
}

void Fail(const char* what)
{
  fprintf(stderr, "brennick_screenshots: %s\n%s", what, Shown().c_str());
  Failed = true;
}

// Reads until the screen meets test and the door has sent nothing for a
// while; false when the time ran out.
template <typename Test>
bool SettleOn(Test test, int timeoutMs = 15000)
{
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    size_t before = ProgramOutput().size();
    PumpOutput(60);
    if (ProgramOutput().size() == before && test())
      return true;
  }
  return false;
}

// A lived-in league table: results from several boards.
void WriteLeague(const fs::path& path)
{
  const TScoreRecord league[kScoreRanks] = {
      {"Marta", 3450, "2-11-26", kModeArcade, "Cape Rock BBS"},
      {"Old Nick", 2800, "30-10-26", kModeTen, "The Lighthouse"},
      {"Jo", 2150, "14-11-26", kModeArcade, "Cape Rock BBS"},
      {"Pixel", 1600, "9-11-26", kModeTen, "Ninth Wave"},
      {"Tamsin", 950, "21-11-26", kModeArcade, "The Lighthouse"},
      {"Marta", 600, "1-11-26", kModeArcade, "Cape Rock BBS"},
      {"Greebo", 450, "17-11-26", kModeTen, "Ninth Wave"},
      {"Jo", 300, "3-11-26", kModeArcade, "Cape Rock BBS"},
      {"Deckhand", 150, "28-10-26", kModeArcade, "The Lighthouse"},
      {"Pixel", 50, "5-11-26", kModeArcade, "Ninth Wave"},
  };
  std::string bytes(kScoreRanks * kScoreRecordSize, '\0');
  for (int r = 0; r < kScoreRanks; r++)
    PackScoreRecord(league[r], reinterpret_cast<uint8_t*>(&bytes[r * kScoreRecordSize]));
  WriteFile(path, bytes);
}

// The hold a player would choose: every card whose rank is paired.
int NaturalHold(const Card* cards)
{
  int mask = 0;
  for (int i = 1; i <= 5; i++)
    for (int j = 1; j <= 5; j++)
      if (i != j && cards[i].Rank == cards[j].Rank)
        mask |= 1 << (i - 1);
  return mask;
}

// A seed whose first hand, held the natural way, draws to a full house.
uint32_t SeedForFullHouse(int* mask)
{
  for (uint32_t seed = 1; seed < 20000; seed++) {
    *mask = NaturalHold(ReplayGame(seed, kModeArcade, {}).Cards);
    if (*mask &&
        !strcmp(PayRowOf(PayoutsOfHolds(seed, kModeArcade, {})[*mask]).Banner, "Full House"))
      return seed;
  }
  *mask = -1;
  return 0;
}

bool TableShown()
{
  return ScreenRow(10).find("H O L D") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2 || BrennickPath().empty()) {
    fprintf(stderr, "usage: BRENNICK_BIN=path/to/brennick brennick_screenshots OUTDIR\n");
    return 2;
  }
  OutDir = argv[1];
  fs::create_directories(OutDir);
  TTempDir temp("brennick_shots");
  const fs::path home = temp.Path / "bbs";
  if (temp.Path.empty() || !MakeInstall(home, BrennickPath(), "[Main]\nBBS=Cape Rock BBS\n")) {
    fprintf(stderr, "brennick_screenshots: cannot make an installation\n");
    return 1;
  }
  WriteLeague(home / "brennick.dat");
  WriteFile(temp.Path / "door32.sys",
            "2\n5\n38400\nSome BBS 1.12\n7\nSam Slate\nSam\n100\n45\n1\n1\n");

  // A first hand that draws to a full house: a banner, then a picture.
  int mask = -1;
  const uint32_t seed = SeedForFullHouse(&mask);
  if (mask < 0) {
    fprintf(stderr, "brennick_screenshots: no seed deals a full house\n");
    return 1;
  }
  TPtyOptions options;
  options.Utf8 = true;
  options.PausePercent = 20;  // pictures and banners stay a fifth of their time
  options.WorkDir = temp.Path.string();
  options.Env = {"BRENNICK_SEED=" + std::to_string(seed)};
  if (!StartProgram((home / "brennick").string(), {"door32.sys"}, options))
    return 1;

  if (!WaitForText(" Main Menu ", 15000) || !WaitIdle())
    Fail("no menu");
  Save("menu");

  // Keys typed before a hand is on the table are dropped: with pauses a
  // quiet moment is no sign of it, the score panel coming back is.
  auto handWaits = [] {
    return SettleOn(
               [] { return ScreenRow(7).find("Score:") != std::string::npos && TableShown(); }) &&
           WaitIdle();
  };
  // Arcade, the hand dealt, its pair held.
  SendKeys(kEnter);
  if (!handWaits())
    Fail("no table");
  SendKeys(HoldKeys(mask));
  if (!WaitIdle())
    Fail("no holds");
  Save("hand");

  // The draw: the banner replaces the score panel, then the pictures
  // replace the table.
  SendKeys(kDown + " ");
  if (!SettleOn([] { return ScreenRow(7).find("Score:") == std::string::npos && TableShown(); }))
    Fail("no banner");
  Save("banner");
  if (!SettleOn([] { return !TableShown(); }))
    Fail("no ready screen");
  std::string ready = ScreenText();
  if (!SettleOn([&] { return !TableShown() && ScreenText() != ready; }))
    Fail("no reward picture");
  Save("reward");

  // Lose the rest of the game; the result enters the league.
  std::vector<int> masks = {mask};
  TGameState game = ReplayGame(seed, kModeArcade, masks);
  if (!handWaits())
    Fail("no hand after the picture");
  while (!game.Over && !Failed) {
    int lose = HoldPaying(seed, kModeArcade, masks, 0);
    masks.push_back(lose >= 0 ? lose : 0);
    SendKeys(DrawKeys(masks.back()));
    game = ReplayGame(seed, kModeArcade, masks);
    // The banner takes the score panel's place, then the next hand.
    if (!SettleOn([] { return ScreenRow(7).find("Score:") == std::string::npos; }))
      Fail("no banner");
    if (!game.Over && !handWaits())
      Fail("the game stopped");
  }
  if (!WaitForText("Top Scorers", 15000) || !WaitIdle())
    Fail("no top scorers after the game");
  Save("topscores");
  SendKeys(kEnter);

  const struct {
    int Entry;
    const char* Name;
  } pages[] = {{4, "help"}, {5, "cards"}};
  for (const auto& p : pages) {
    if (!WaitForText(" Main Menu ", 15000))
      Fail("no menu after a page");
    std::string keys;
    for (int i = 1; i < p.Entry; i++)
      keys += kDown;
    if (!KeysWhenIdle(keys + kEnter) || !WaitIdle())
      Fail(p.Name);
    Save(p.Name);
    SendKeys(" ");
  }
  if (!WaitForText(" Main Menu ", 15000))
    Fail("no menu at the end");
  KeysWhenIdle(kEnd + kEnter);
  if (!WaitForExit(5000) || ExitCode() != 0)
    Fail("no clean exit");
  StopProgram();
  return Failed ? 1 : 0;
}
