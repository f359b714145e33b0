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

#include "tests/driver.h"

using namespace accept;

namespace {

// One screen as ANSI art: every row placed with a cursor move (so the
// renderer's line wrap never matters), colour only where it changes.
std::string ScreenAsAnsi(const TScreen& s)
{
  std::string out = "\x1b[0m";
  int last = -1;
  for (int y = 0; y < 25; y++) {
    out += "\x1b[" + std::to_string(y + 1) + ";1H";
    for (int x = 0; x < 80; x++) {
      uint8_t a = s.Attr[y][x];
      if (a != last) {
        out += "\x1b[0;";
        if (a & 0x08)
          out += "1;";
        if (a & 0x80)
          out += "5;";
        out += std::string("3") + AnsiColourDigits[a & 7] + ";4" + AnsiColourDigits[(a >> 4) & 7] + "m";
        last = a;
      }
      uint8_t ch = s.Ch[y][x];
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

// A lived-in league table: results from several boards, packed by hand in
// the score file's layout.
void WriteLeague(const fs::path& path)
{
  struct TEntry {
    const char* Name;
    int32_t Cash;
    const char* Date;
    uint8_t Mode;
    const char* Bbs;
  };
  const TEntry league[10] = {
      {"Marta", 3450, "2-11-26", 0, "Cape Rock BBS"},   {"Old Nick", 2800, "30-10-26", 2, "The Lighthouse"},
      {"Jo", 2150, "14-11-26", 0, "Cape Rock BBS"},      {"Pixel", 1600, "9-11-26", 2, "Ninth Wave"},
      {"Tamsin", 950, "21-11-26", 0, "The Lighthouse"},  {"Marta", 600, "1-11-26", 0, "Cape Rock BBS"},
      {"Greebo", 450, "17-11-26", 2, "Ninth Wave"},      {"Jo", 300, "3-11-26", 0, "Cape Rock BBS"},
      {"Deckhand", 150, "28-10-26", 0, "The Lighthouse"}, {"Pixel", 50, "5-11-26", 0, "Ninth Wave"},
  };
  std::string bytes(960, '\0');
  for (int r = 0; r < 10; r++) {
    uint8_t* p = reinterpret_cast<uint8_t*>(&bytes[r * 96]);
    const TEntry& e = league[r];
    std::string name = e.Name, date = e.Date, bbs = e.Bbs;
    p[0] = static_cast<uint8_t>(name.size());
    name.copy(reinterpret_cast<char*>(p + 1), name.size());
    for (int i = 0; i < 4; i++)
      p[32 + i] = static_cast<uint8_t>(static_cast<uint32_t>(e.Cash) >> (8 * i));
    p[36] = static_cast<uint8_t>(date.size());
    date.copy(reinterpret_cast<char*>(p + 37), date.size());
    p[52] = e.Mode;
    p[53] = static_cast<uint8_t>(bbs.size());
    bbs.copy(reinterpret_cast<char*>(p + 54), bbs.size());
  }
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
    *mask = NaturalHold(ReplayGame(seed, 0, {}).Cards);
    if (*mask && PayoutsOfHolds(seed, 0, {})[*mask] == 700)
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
  TTempDir temp;
  const fs::path home = temp.Path / "bbs";
  MakeInstall(home, "[Main]\nBBS=Cape Rock BBS\n");
  WriteLeague(home / "brennick.dat");
  WriteFile(temp.Path / "door32.sys", "2\n5\n38400\nSome BBS 1.12\n7\nSam Slate\nSam\n100\n45\n1\n1\n");

  // A first hand that draws to a full house: a banner, then a picture.
  int mask = -1;
  const uint32_t seed = SeedForFullHouse(&mask);
  if (mask < 0) {
    fprintf(stderr, "brennick_screenshots: no seed deals a full house\n");
    return 1;
  }
  THarnessOptions options;
  options.Utf8 = true;
  options.PausePercent = 20;  // pictures and banners stay a fifth of their time
  options.WorkDir = temp.Path.string();
  options.Env = {"BRENNICK_SEED=" + std::to_string(seed)};
  if (!StartProgram((home / "brennick").string(), {"door32.sys"}, options))
    return 1;

  if (!WaitForText(" Main Menu ", 15000) || !WaitIdle())
    Fail("no menu");
  Save("menu");

  // Arcade, the hand dealt, its pair held.
  Keys(kEnter);
  if (!WaitIdle())
    Fail("no table");
  Keys(HoldKeys(mask));
  if (!WaitIdle())
    Fail("no holds");
  Save("hand");

  // The draw: the banner replaces the score panel, then the pictures
  // replace the table.
  Keys(kDown + " ");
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
  TGameState game = ReplayGame(seed, 0, masks);
  while (!game.Over && !Failed) {
    int lose = HoldPaying(seed, 0, masks, 0);
    masks.push_back(lose >= 0 ? lose : 0);
    if (!KeysWhenIdle(DrawKeys(masks.back())))
      Fail("the game stopped");
    game = ReplayGame(seed, 0, masks);
  }
  if (!WaitForText("Top Scorers", 15000) || !WaitIdle())
    Fail("no top scorers after the game");
  Save("topscores");
  Keys(kEnter);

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
    Keys(" ");
  }
  if (!WaitForText(" Main Menu ", 15000))
    Fail("no menu at the end");
  KeysWhenIdle(kEnd + kEnter);
  if (!WaitForExit(5000) || ExitCode() != 0)
    Fail("no clean exit");
  StopProgram();
  return Failed ? 1 : 0;
}
