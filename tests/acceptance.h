// The acceptance run's fixture: a test on an installation of its own, run
// once for a CP437 terminal and once for a UTF-8 one, with the checks the
// flows share.
#pragma once

#include <gtest/gtest.h>

#include "tests/driver.h"

namespace accept {

// A table as the door makes it for a new installation.
inline void ExpectPlaceholderTable(const std::vector<TScoreRow>& rows)
{
  ASSERT_EQ(rows.size(), 10u) << "not a whole score table";
  EXPECT_EQ(rows[0].Cash, 100);
  for (const TScoreRow& r : rows) {
    EXPECT_EQ(r.Name, "Empty");
    EXPECT_EQ(r.Bbs, "Local");
    EXPECT_EQ(r.Date, Today());
    EXPECT_EQ(r.Mode, 0);
    EXPECT_GE(r.Cash, 0);
    EXPECT_LE(r.Cash, 100);
  }
}

// The character set of the stream matches the terminal: UTF-8 block
// characters for a UTF-8 caller, single CP437 bytes otherwise.
inline void ExpectCharset(bool utf8)
{
  const std::string& out = ProgramOutput();
  const std::string halfBlock = Cp437ToUtf8(220);
  if (utf8) {
    EXPECT_TRUE(ValidUtf8(out)) << "the stream to a UTF-8 terminal is not UTF-8";
    EXPECT_NE(out.find(halfBlock), std::string::npos);
    EXPECT_EQ(out.find('\xDC'), std::string::npos) << "a raw CP437 block reached a UTF-8 terminal";
  } else {
    EXPECT_NE(out.find('\xDC'), std::string::npos);
    EXPECT_EQ(out.find(halfBlock), std::string::npos) << "UTF-8 reached a CP437 terminal";
  }
}

// ---- A test on its own installation, run for both character sets ----------

// The parameter: true runs the door with BRENNICK_CHARSET=utf8 and reads
// it through a UTF-8 terminal; false sends CP437, converted for the
// terminal as a BBS would.
inline std::string CharsetName(const ::testing::TestParamInfo<bool>& info)
{
  return info.param ? "Utf8" : "Cp437";
}

class TDoorTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override
  {
    ASSERT_FALSE(BrennickPath().empty()) << "BRENNICK_BIN is not set";
    ASSERT_FALSE(Temp.Path.empty());
    Home = Temp.Path / "bbs";
    Work = Temp.Path / "work";
    fs::create_directories(Work);
    MakeInstall(Home, Ini());
  }
  void TearDown() override { StopProgram(); }

  // brennick.ini of the installation; empty: the shipped one.
  virtual std::string Ini() { return ""; }

  bool Utf8() const { return GetParam(); }

  // Starts the installed door from the working directory, as a BBS does.
  bool Start(const std::vector<std::string>& args, int pausePercent = 0, const fs::path& home = {})
  {
    IdleAt = std::string::npos;
    THarnessOptions options;
    options.Utf8 = Utf8();
    options.PausePercent = pausePercent;
    options.WorkDir = Work.string();
    options.Env = {"BRENNICK_SEED=" + std::to_string(Seed)};
    return StartProgram(((home.empty() ? Home : home) / "brennick").string(), args, options);
  }

  fs::path ScoreFile() const { return Home / "brennick.dat"; }

  // The name prompt of start-up: type a name and Enter.
  void AnswerName(const std::string& name)
  {
    ASSERT_TRUE(WaitForText("Enter Name:", TimeoutMs(5000))) << Shown();
    ASSERT_TRUE(KeysWhenIdle(name + kEnter));
  }

  // The main menu, waiting for a key, with the light bar on its first entry.
  void ExpectMenu()
  {
    ASSERT_TRUE(WaitForText(" Main Menu ", TimeoutMs(10000))) << Shown();
    ASSERT_TRUE(WaitIdle()) << Shown();
    static const char* const kEntries[8] = {" Play Arcade", " Play Free", " Play Ten",
                                            " Help",        " Cards",     " Top Scores",
                                            " About",       " Exit"};
    for (int n = 1; n <= 8; n++) {
      std::string want = kEntries[n - 1];
      want.resize(19, ' ');
      EXPECT_EQ(ScreenRow(n + 7).substr(30, 19), want) << "row " << n + 7;
      EXPECT_EQ(CellAttr(31, n + 7), n == 1 ? 0x5F : 0x78) << "row " << n + 7;
    }
    EXPECT_EQ(ScreenRow(7).substr(34, 11), " Main Menu ");
  }

  // Light bar down to entry n, then Enter.
  void ChooseMenu(int n)
  {
    std::string keys;
    for (int i = 1; i < n; i++)
      keys += kDown;
    ASSERT_TRUE(KeysWhenIdle(keys + kEnter));
  }

  // " Exit": the screen is cleared, exit code 0, the terminal as it was.
  void ExitFromMenu()
  {
    ExpectMenu();
    ASSERT_TRUE(KeysWhenIdle(kEnd + kEnter));
    ASSERT_TRUE(WaitForExit(TimeoutMs(5000))) << Shown();
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_TRUE(TerminalAsAtStart());
    EXPECT_EQ(ScreenText().find_first_not_of(" \n"), std::string::npos) << Shown();
    EXPECT_EQ(ProgramErrors(), "");
  }

  // The status screen of "U": the four lines, then any key gives the
  // screen back as it was (but for the bottom-right cell, never written).
  void ExpectStatus(const std::string& name, const std::string& bbs, int32_t cash)
  {
    ASSERT_TRUE(WaitIdle());
    TScreen before = TerminalScreen();
    Keys("U");
    ASSERT_TRUE(WaitForText("Cash : ", TimeoutMs(5000))) << Shown();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ScreenRow(1), PadTo("Name : " + name));
    EXPECT_EQ(ScreenRow(2), PadTo("BBS  : " + bbs));
    EXPECT_EQ(ScreenRow(3), PadTo("Last : " + Today()));
    EXPECT_EQ(ScreenRow(4), PadTo("Cash : " + std::to_string(cash)));
    Keys("x");
    ASSERT_TRUE(WaitIdle());
    TScreen after = TerminalScreen();
    after.Ch[24][79] = before.Ch[24][79];
    after.Attr[24][79] = before.Attr[24][79];
    EXPECT_EQ(ScreenDifferences(before, after), "") << Shown();
  }

  // ---- A game, planned and checked with the card engine ----

  // From the menu: the game of mode (0 Arcade, 1 Free, 2 Ten) starts on
  // the seed of this run and waits for the first draw.
  void BeginGame(int mode)
  {
    GameMode = mode;
    Masks.clear();
    Game = ReplayGame(Seed, mode, Masks);
    ChooseMenu(mode + 1);
    ExpectTable();
  }

  // The table waits for keys: the hand the engine dealt, the score panel
  // of the mode, the cursor plate on slot 1.
  void ExpectTable()
  {
    ASSERT_TRUE(WaitIdle()) << Shown();
    ExpectCards(Game.Cards);
    if (GameMode == 1) {
      EXPECT_EQ(ScreenRow(2).substr(2, 10), "Free Mode ");
    } else {
      EXPECT_EQ(ScreenRow(2).substr(2, 10), PadTo("Hands: " + std::to_string(Game.HandsLeft), 10));
    }
    if (GameMode == 0) {
      std::string target = std::to_string((Game.ImageLevel + 1) * 500);
      EXPECT_EQ(ScreenRow(3).substr(2, 10), "Next Image");
      EXPECT_EQ(ScreenRow(4).substr(2, 10), std::string(10 - target.size(), ' ') + target);
    }
    if (GameMode == 2) {
      EXPECT_EQ(ScreenRow(3).substr(2, 8), "Ten Mode");
    }
    EXPECT_EQ(ScreenRow(7).substr(2, 6), "Score:");
  }

  // The five faces as the play screen draws them, cell by cell.
  void ExpectCards(const Card* cards)
  {
    ConsoleTestBegin(80, 25);
    HomeDir = Home.string() + "/";
    TextAttribute = 7;
    ClearScreen();
    for (int slot = 1; slot <= 5; slot++)
      DrawCardFace(CardColumn[slot], kCardTop, cards[slot].Rank, cards[slot].Suit);
    TScreen want;
    for (int y = 1; y <= 25; y++)
      for (int x = 1; x <= 80; x++) {
        want.Ch[y - 1][x - 1] = ScreenCopyChar(x, y);
        want.Attr[y - 1][x - 1] = ScreenCopyAttr(x, y);
      }
    ConsoleTestEnd();
    TScreen got = TerminalScreen();
    for (int y = 0; y < 25; y++)
      for (int x = 0; x < 80; x++)
        if (y < kCardTop - 1 || y > kCardTop + 7 || x < 4 || x > 73) {
          got.Ch[y][x] = want.Ch[y][x];
          got.Attr[y][x] = want.Attr[y][x];
        }
    EXPECT_EQ(ScreenDifferences(want, got), "") << "the hand the card engine dealt for seed " << Seed
                                                << "\n" << Shown();
  }

  // Holds the slots of mask and draws; waits for the door to settle.
  void Draw(int mask)
  {
    ASSERT_GE(mask, 0);
    ASSERT_TRUE(KeysWhenIdle(DrawKeys(mask))) << Shown();
    Masks.push_back(mask);
    Game = ReplayGame(Seed, GameMode, Masks);
    ASSERT_TRUE(WaitIdle()) << Shown();
  }

  // Draws to lose (a hold that pays nothing) until the game ends.
  void LoseToTheEnd()
  {
    while (!Game.Over && !HasFatalFailure()) {
      int mask = HoldPaying(Seed, GameMode, Masks, 0);
      Draw(mask >= 0 ? mask : 0);
      if (!Game.Over)
        ExpectTable();
    }
  }

  uint32_t Seed = 1;
  int GameMode = 0;
  std::vector<int> Masks;
  TGameState Game;

  static std::string PadTo(std::string s, size_t n = 80)
  {
    s.resize(n, ' ');
    return s;
  }

  TTempDir Temp;
  fs::path Home, Work;
};

}  // namespace accept

