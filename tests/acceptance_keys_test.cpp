// Acceptance run, the caller's keys: keys typed ahead of a screen the
// caller has not seen yet act on nothing (the last banner of a game, the
// top scorers, every deal); arrows read right at the name prompt, in the
// menu and in the game when a slow line holds every byte back 250 ms; a
// lone Escape is answered within 400 ms; and a telnet client's option talk
// at the name prompt types nothing.
#include "tests/acceptance.h"

#include "game/play.h"

#include <algorithm>
#include <cstdint>

namespace {

using namespace accept;

class Keys : public TDoorTest {
 protected:
  // As Start, the keys sent over line.
  bool StartOn(const std::vector<std::string>& args, const TLine& line)
  {
    TPtyOptions options;
    options.Utf8 = Utf8();
    options.WorkDir = Work.string();
    options.Env = {"BRENNICK_SEED=" + std::to_string(Seed)};
    options.Line = line;
    return StartProgram((Home / "brennick").string(), args, options);
  }

  // The game events of the log ("game end: ...", "game quit: ...").
  int GamesLogged(const std::string& caller)
  {
    int games = 0;
    for (const std::string& e : LogEvents(Home / "brennick.log", 0, caller))
      games += e.rfind("game ", 0) == 0;
    return games;
  }

  // The status screen of "U" names the caller; a key gives the screen back.
  void ExpectName(const std::string& name)
  {
    ASSERT_TRUE(KeysWhenIdle("U"));
    ASSERT_TRUE(WaitForText("Name : ", TimeoutMs(5000))) << Shown();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ScreenRow(1), PadTo("Name : " + name));
    ASSERT_TRUE(KeysWhenIdle("x"));
  }
};

// Keys typed together with the one that starts a deal or ends a game come
// before the next screen is up: they are dropped, so the cards dealt are
// the engine's for the holds the caller chose at the hands he saw, and the
// menu after a game starts nothing by itself.
TEST_P(Keys, KeysTypedAheadOfAScreenActOnNothing)
{
  const struct {
    const char* Name;
    bool Win;  // the game enters the table
  } cases[] = {
      {"deals, and the last banner of an unranked game", false},
      {"Enter twice on the top scorers", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove(Home / "brennick.log");
    fs::remove(ScoreFile());
    int first = c.Win ? FirstWin() : -1;
    if (!c.Win)
      Seed = 7;
    ASSERT_TRUE(Start({"-L"}));
    AnswerName("Ann");
    ExpectMenu();
    ASSERT_FALSE(HasFatalFailure());
    // A Space typed with the Enter that starts the game holds no card of
    // the first hand; one typed with a draw holds none of the next.
    Mode = kModeArcade;
    Masks.clear();
    Game = ReplayGame(Seed, Mode, Masks);
    ASSERT_TRUE(KeysWhenIdle(kEnter + " "));
    ExpectTable();
    ASSERT_FALSE(HasFatalFailure());
    int mask = c.Win ? first : HoldPaying(Seed, Mode, Masks, 0);
    ASSERT_GE(mask, 0);
    ASSERT_TRUE(KeysWhenIdle(DrawKeys(mask) + " "));
    Masks.push_back(mask);
    Game = ReplayGame(Seed, Mode, Masks);
    ExpectTable();
    ASSERT_FALSE(HasFatalFailure());
    // To the end on losing holds; an unranked game's last draw is typed
    // with an Enter, which must not start a game from the menu.
    while (!Game.Over && !HasFatalFailure()) {
      int lose = HoldPaying(Seed, Mode, Masks, 0);
      ASSERT_GE(lose, 0);
      bool last = Game.HandsLeft == 1;
      ASSERT_TRUE(KeysWhenIdle(DrawKeys(lose) + (last && !c.Win ? kEnter : "")));
      Masks.push_back(lose);
      Game = ReplayGame(Seed, Mode, Masks);
      if (!Game.Over)
        ExpectTable();
    }
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Game.Score > 0, c.Win);
    if (c.Win) {
      ASSERT_TRUE(WaitForText("Top Scorers", TimeoutMs(5000))) << Shown();
      ASSERT_TRUE(WaitIdle());
      SendKeys(kEnter + kEnter);
    }
    ExpectMenu();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(GamesLogged("Ann"), 1);
    ExitFromMenu();
    EXPECT_EQ(GamesLogged("Ann"), 1);
  }
}

// Every byte of every key 250 ms after the one before: the Left arrow
// types nothing into the name, Down moves the light bar, Right the cursor
// of the game, so the draw deals what the engine deals for that hold.
TEST_P(Keys, ArrowsReadRightOnASlowLine)
{
  int first = FirstWin();
  // The winning hold with slot 1 left alone: Right first, then the rest.
  TLine slow{true, 3, 250, 250};
  ASSERT_TRUE(StartOn({"-L"}, slow));
  ASSERT_TRUE(WaitForText("Enter Name:", TimeoutMs(5000))) << Shown();
  ASSERT_TRUE(KeysWhenIdle("An" + kLeft + "n" + kEnter));
  ExpectMenu();
  ASSERT_FALSE(HasFatalFailure());
  ExpectName("Ann");
  ExpectMenu();
  // Down to " Play Free", Up back to " Play Arcade", and in.
  ASSERT_TRUE(KeysWhenIdle(kDown));
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(CellLooks(31, 9, 0x5F)) << Shown();
  EXPECT_TRUE(CellLooks(31, 8, 0x78)) << Shown();
  ASSERT_TRUE(KeysWhenIdle(kUp + kEnter));
  Mode = kModeArcade;
  Masks.clear();
  Game = ReplayGame(Seed, Mode, Masks);
  ExpectTable();
  ASSERT_FALSE(HasFatalFailure());
  // The hold keys walk right from slot 1 with arrows; each arrow is three
  // slow bytes, and a misread one would hold the wrong cards.
  ASSERT_TRUE(KeysWhenIdle(DrawKeys(first)));
  Masks.push_back(first);
  Game = ReplayGame(Seed, Mode, Masks);
  ExpectTable();
  EXPECT_GE(Game.Score, 100);
}

// A lone Escape is the Escape key within 400 ms: at the menu it draws the
// menu again at once (no pauses here), the light bar back on its first
// entry. The fastest of three tries counts, so a busy machine's slow
// moment is not taken for the door's wait.
TEST_P(Keys, ALoneEscapeIsAnsweredWithin400Ms)
{
  ASSERT_TRUE(Start({"-L"}));
  AnswerName("Ann");
  ExpectMenu();
  int fastest = INT32_MAX;
  for (int i = 0; i < 3; i++) {
    ASSERT_TRUE(KeysWhenIdle(kDown));
    ASSERT_TRUE(WaitIdle());
    size_t before = ProgramOutput().size();
    auto sent = std::chrono::steady_clock::now();
    SendKeys(kEscape);
    while (ProgramOutput().size() == before && MsSince(sent) < TimeoutMs(2000))
      ReadOutput(1);
    EXPECT_GT(ProgramOutput().size(), before);
    fastest = std::min(fastest, MsSince(sent));
    ExpectMenu();
    ASSERT_FALSE(HasFatalFailure());
  }
  EXPECT_LT(fastest, TimeoutMs(400));
  ExitFromMenu();
}

// A telnet client on the line: its negotiation (WILL TTYPE, WILL NAWS,
// the terminal type "ANSI", the window 80 x 25 with its Ctrl-Y) comes at
// the name prompt, split anywhere, and types nothing; IAC IAC would be
// the byte 255, which the name does not take.
TEST_P(Keys, TelnetTalkAtTheNamePromptTypesNothing)
{
  const std::string iac = "\xff", will = "\xfb", sb = "\xfa", se = "\xf0";
  const std::string talk = iac + will + "\x18" + iac + will + "\x1f" + iac + sb + "\x18" +
                           std::string(1, '\0') + "ANSI" + iac + se + iac + sb + "\x1f" +
                           std::string("\0\x50\0\x19", 4) + iac + se;
  for (bool slow : {false, true}) {
    SCOPED_TRACE(slow ? "byte by byte" : "at once");
    ASSERT_TRUE(StartOn({"-L"}, TLine{slow, 5, 20}));
    ASSERT_TRUE(WaitForText("Enter Name:", TimeoutMs(5000))) << Shown();
    ASSERT_TRUE(KeysWhenIdle("Bo" + talk + iac + iac + "b" + kEnter));
    ExpectMenu();
    ASSERT_FALSE(HasFatalFailure());
    ExpectName("Bob");
    ExitFromMenu();
    StopProgram();
  }
}

INSTANTIATE_TEST_SUITE_P(Charsets, Keys, ::testing::Values(false), CharsetName);

}  // namespace
