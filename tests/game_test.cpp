// Whole games of the real program under a pseudo-terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "game/cards.h"
#include "base/home.h"
#include "scores/scores.h"
#include "base/random.h"
#include "tests/harness.h"

namespace fs = std::filesystem;

namespace {

// The program and its data copied to a folder of the test's own, so the
// score file it writes is this test's alone.
class GameRun : public ::testing::Test {
 protected:
  void SetUp() override
  {
    fs::path program = BrennickPath();
    dir_ = fs::temp_directory_path() / ("brennick-game-run-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(program, dir_ / "brennick");
    fs::permissions(dir_ / "brennick", fs::perms::owner_all);
    for (const char* folder : {"files", "images"})
      if (fs::exists(program.parent_path() / folder))
        fs::copy(program.parent_path() / folder, dir_ / folder, fs::copy_options::recursive);
    std::ofstream(dir_ / "door32.sys", std::ios::binary)
        << "0\r\n0\r\n38400\r\nTest Board\r\n1\r\nTess Tester\r\nTester\r\n100\r\n60\r\n1\r\n1\r\n";
  }
  void TearDown() override
  {
    StopProgram();
    fs::remove_all(dir_);
  }

  bool Start(uint32_t seed)
  {
    THarnessOptions options;
    options.Env.push_back("BRENNICK_SEED=" + std::to_string(seed));
    return StartProgram((dir_ / "brennick").string(), {(dir_ / "door32.sys").string()}, options);
  }

  bool OnScreen(const std::string& text) { return ScreenText().find(text) != std::string::npos; }

  // Waits for the menu, whatever screens come first.
  bool WaitForMenu() { return WaitForText(" Play Arcade", TimeoutMs(5000)); }

  fs::path dir_;
};

// What the first draw of a game pays for a seed, with no card held: the
// program's generator is ours, seeded the same way.
int32_t FirstDrawPays(uint32_t seed)
{
  Randomize(seed);
  BuildDeck();
  ShuffleDeck();
  DeckPos = 1;
  for (bool& held : Held)
    held = false;
  for (int round = 0; round < 2; round++)
    for (int slot = 1; slot <= 5; slot++)
      DealCard(slot);
  return ScoreHand();
}

const std::string kDraw = "\x1b[B ";

TEST_F(GameRun, ArcadePlaysToItsEndAndExitLeavesTheDoor)
{
  ASSERT_TRUE(Start(4242));
  ASSERT_TRUE(WaitForMenu()) << ScreenText();
  SendKeys("\r");
  ASSERT_TRUE(WaitForText("Score:", TimeoutMs(5000))) << ScreenText();
  // One draw at a time, each once the screen has settled, until the game
  // hands back to the menu (through the top scorers when it entered them).
  bool over = false;
  int draws = 0;
  for (int turn = 0; turn < 300 && !over; turn++) {
    WaitForQuiet(TimeoutMs(150), TimeoutMs(5000));
    if (OnScreen("Top Scorers")) {
      SendKeys("\r");
      continue;
    }
    if (OnScreen("Main Menu")) {
      over = true;
      break;
    }
    SendKeys(kDraw);
    draws++;
  }
  ASSERT_TRUE(over) << ScreenText();
  EXPECT_GE(draws, 5);  // five losses at the least
  SendKeys("\x1b[4~\r");  // End: " Exit"
  ASSERT_TRUE(WaitForExit(TimeoutMs(5000))) << ScreenText();
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_TRUE(TerminalAsAtStart());
  EXPECT_EQ(ProgramErrors(), "");
}

// The caller hangs up after a winning draw: the door ends at once and the
// game is recorded as if quit. The seed is one whose first draw pays more
// than any placeholder score but earns no picture, worked out here with the
// same generator, so the test also shows that the build under test deals
// as this one does.
TEST_F(GameRun, HangupMidGameRecordsTheScoreAndEnds)
{
  uint32_t seed = 1;
  while (FirstDrawPays(seed) <= 100 || FirstDrawPays(seed) >= 500)
    seed++;
  int32_t pays = FirstDrawPays(seed);
  ASSERT_TRUE(Start(seed));
  ASSERT_TRUE(WaitForMenu()) << ScreenText();
  SendKeys("\r");
  ASSERT_TRUE(WaitForText("Score:", TimeoutMs(5000)));
  WaitForQuiet(TimeoutMs(150), TimeoutMs(5000));
  // The status screen comes up once the draw is over.
  SendKeys(kDraw + "U");
  ASSERT_TRUE(WaitForText("Name : Tester", TimeoutMs(5000))) << ScreenText();
  Hangup();
  ASSERT_TRUE(WaitForExit(TimeoutMs(1000)));
  EXPECT_EQ(ExitCode(), 0);

  HomeDir = dir_.string() + "/";
  TScoreRecord table[kScoreRanks];
  ReadScoreTable(table);
  EXPECT_EQ(table[0].Name, "Tester");
  EXPECT_EQ(table[0].Cash, pays) << "seed " << seed;
  EXPECT_EQ(table[0].Mode, 0);
}

}  // namespace
