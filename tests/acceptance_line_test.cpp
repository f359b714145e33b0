// Acceptance run, part five: the caller on a real line. The same whole
// game typed with each key whole and typed through a jittery line (every
// byte on its own, 0 to 80 ms apart) gives the same screens, the same
// cards and the same recorded result; and a remote caller on pipes or a
// socket, with no pseudo-terminal, gets the menu drawn right.
#include "tests/acceptance.h"

#include "game/play.h"

namespace {

using namespace accept;

class Line : public TDoorTest {
 protected:
  // As Start, with the keys on line and the program on wire.
  bool StartOn(const std::vector<std::string>& args, TWire wire, const TLine& line)
  {
    TPtyOptions options;
    options.Utf8 = Utf8();
    options.WorkDir = Work.string();
    options.Env = {"BRENNICK_SEED=" + std::to_string(Seed)};
    options.Wire = wire;
    options.Line = line;
    return StartProgram((Home / "brennick").string(), args, options);
  }

  void Shot(std::vector<TScreen>& shots) { shots.push_back(TerminalScreen()); }

  // Name, menu, an Arcade game from a first win to its end, the top
  // scorers, the menu and out; the screen at every wait for a key in
  // shots, the score table it left in table.
  void PlayArcade(int first, std::vector<TScreen>& shots, std::vector<TScoreRow>& table)
  {
    AnswerName("Ann");
    ExpectMenu();
    ASSERT_FALSE(HasFatalFailure());
    Shot(shots);
    const std::vector<TScoreRow> before = ReadScores(ScoreFile());
    BeginGame(kModeArcade);
    ASSERT_FALSE(HasFatalFailure());
    Shot(shots);
    Draw(first);
    while (!HasFatalFailure()) {
      if (Game.Over)
        break;
      ExpectTable();
      Shot(shots);
      int mask = HoldPaying(Seed, Mode, Masks, 0);
      Draw(mask >= 0 ? mask : 0);
    }
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForText("Top Scorers", TimeoutMs(5000))) << Shown();
    ASSERT_TRUE(WaitIdle());
    Shot(shots);
    ExpectEnteredTable("Ann", Game.Score, "Local", "Arcade");
    ExpectMenu();
    Shot(shots);
    ExpectRecordedFirst(before, {"Ann", Game.Score, Today(), kModeArcade, "Local"});
    table = ReadScores(ScoreFile());
    ExitFromMenu();
  }
};

// Typed at once and then over the line on a fresh score file each time:
// every screen the same, cell by cell, and the same table recorded.
TEST_P(Line, AWholeGameOverAJitteryLineIsTheGameTypedAtOnce)
{
  const int first = FirstWin();
  std::vector<TScreen> shots[2];
  std::vector<TScoreRow> tables[2];
  for (int run = 0; run < 2; run++) {
    SCOPED_TRACE(run == 0 ? "typed at once" : "over the line");
    fs::remove(ScoreFile());
    ASSERT_TRUE(StartOn({"-L"}, TWire::Pty, TLine{run == 1, 13, 80}));
    PlayArcade(first, shots[run], tables[run]);
    ASSERT_FALSE(HasFatalFailure());
    StopProgram();
  }
  ASSERT_EQ(shots[1].size(), shots[0].size());
  for (size_t i = 0; i < shots[0].size(); i++)
    EXPECT_EQ(ScreenDifferences(shots[0][i], shots[1][i]), "") << "screen " << i;
  ASSERT_EQ(tables[1].size(), tables[0].size());
  for (size_t r = 0; r < tables[0].size(); r++) {
    EXPECT_EQ(tables[1][r].Name, tables[0][r].Name) << "rank " << r + 1;
    EXPECT_EQ(tables[1][r].Cash, tables[0][r].Cash) << "rank " << r + 1;
    EXPECT_EQ(tables[1][r].Mode, tables[0][r].Mode) << "rank " << r + 1;
  }
}

// A door32.sys naming a remote caller on telnet (comm type 2), standard
// input and output a pipe pair, then a socket pair: the door sends ANSI
// all the same, so the terminal shows the menu with its light bar, every
// line ends CR LF, and " Exit" clears the screen and ends with code 0.
TEST_P(Line, RemoteCallerWithoutAPty)
{
  WriteFile(Work / "door32.sys",
            "2\n5\n38400\nSome BBS 1.12\n3\nRita Remote\nRita\n100\n45\n1\n1\n");
  for (TWire wire : {TWire::Pipes, TWire::Socket}) {
    SCOPED_TRACE(wire == TWire::Pipes ? "pipes" : "socket");
    ASSERT_TRUE(StartOn({"door32.sys"}, wire, TLine{}));
    ExpectMenu();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(KeysWhenIdle(kEnd + kEnter));
    ASSERT_TRUE(WaitForExit(TimeoutMs(5000))) << Shown();
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(ScreenText().find_first_not_of(" \n"), std::string::npos) << Shown();
    const std::string& out = ProgramOutput();
    for (size_t at = out.find('\n'); at != std::string::npos; at = out.find('\n', at + 1))
      ASSERT_TRUE(at > 0 && out[at - 1] == '\r') << "a line ends in a bare LF at byte " << at;
    ExpectCharset(Utf8());
    StopProgram();
  }
}

INSTANTIATE_TEST_SUITE_P(Charsets, Line, ::testing::Bool(), CharsetName);

}  // namespace
