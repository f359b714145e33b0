// The acceptance run's fixture: a test on an installation of its own, run
// once for a CP437 terminal and once for a UTF-8 one, with the checks the
// flows share. Built once (acceptance.cpp) for every acceptance binary.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/testing/tempdir.h"
#include "game/cards.h"
#include "term/testing/keybytes.h"
#include "tests/kit/install.h"
#include "tests/kit/pty.h"
#include "tests/kit/replay.h"
#include "tests/kit/scorefile.h"
#include "tests/kit/screen.h"

namespace accept {

namespace fs = std::filesystem;

// The terminal set-up the door sends once the caller's name is known.
inline constexpr char kStartTerminal[] = "\x1b(U";

// A table as the door makes it for a new installation.
void ExpectPlaceholderTable(const std::vector<TScoreRow>& rows);
// The character set of the stream matches the terminal: UTF-8 block
// characters for a UTF-8 caller, single CP437 bytes otherwise.
void ExpectCharset(bool utf8);
// Every byte above 127 belongs to a well-formed UTF-8 sequence.
bool ValidUtf8(const std::string& s);
// One line of the door's log, its date and time left out.
struct TLogLine {
  int Node = 0;
  int Pid = 0;
  std::string Caller, Event;
};
// Every line of the log; a line that is not whole is a failure.
std::vector<TLogLine> ReadLog(const fs::path& log);
// The events of the door's log, each without its date, time, node, pid
// and caller; every line must be whole and name node and caller (or "-",
// before the caller is known).
std::vector<std::string> LogEvents(const fs::path& log, int node, const std::string& caller);
// Base64 of RFC 4648, decoded here on its own so that a packet is read
// without the door's code.
std::string Base64Decode(const std::string& text);

// Art files as the door's own renderer draws them in the console's memory
// terminal: the first on a clear screen, each further one after a clear
// in the colour the one before left.
TScreen RenderArt(const std::vector<fs::path>& paths);
// Replays what the door sent into a fresh terminal and shows see() every
// screen as it stood just before a clear of the whole screen, and the last
// one. A picture that stood for a moment is found here however late the
// test read it.
void ScreensBeforeClears(bool utf8, const std::function<void(const TScreen&)>& see);

// The limits' minute, in ms, of the tests of the limits: the value of
// BRENNICK_TEST_MINUTE_MS where the build's test run sets it (the native
// build keeps one test on the real minute), else a few seconds, more
// under an emulator, where the door is slower to reach a game.
int LimitTestMinuteMs();

// The parameter: true runs the door with BRENNICK_CHARSET=utf8 and reads
// it through a UTF-8 terminal; false sends CP437, converted for the
// terminal as a BBS would.
std::string CharsetName(const ::testing::TestParamInfo<bool>& info);

class TDoorTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // brennick.ini of the installation; empty: the shipped one.
  virtual std::string Ini();

  bool Utf8() const { return GetParam(); }

  // Starts the installed door (or the one in home) from the working
  // directory, as a BBS does.
  bool Start(const std::vector<std::string>& args, int pausePercent = 0, const fs::path& home = {});

  fs::path ScoreFile() const { return Home / "brennick.dat"; }
  // The text went out in the door's stream.
  static bool Sent(const std::string& text);
  static std::string PadTo(std::string s, size_t n = 80);

  // The name prompt of start-up: type a name and Enter.
  void AnswerName(const std::string& name);
  // The main menu, waiting for a key, with the light bar on its first entry.
  void ExpectMenu();
  // Light bar down to entry n, then Enter.
  void ChooseMenu(int n);
  // " Exit": the screen is cleared, exit code 0, the terminal as it was.
  void ExitFromMenu();
  // The status screen of "U": the four lines, then any key gives the
  // screen back as it was (but for the bottom-right cell, never written).
  void ExpectStatus(const std::string& name, const std::string& bbs, int32_t cash);
  // The four lines of the status screen as it stands.
  void ExpectStatusLines(const std::string& name, const std::string& bbs, int32_t cash);

  // ---- A game, planned and checked with the card engine ----

  // From the menu: the game of mode starts on the seed of this run and
  // waits for the first draw.
  void BeginGame(int mode);
  // The table waits for keys: the hand the engine dealt, the score panel
  // of the mode, the cursor plate on slot 1.
  void ExpectTable();
  // The five faces as the play screen draws them, cell by cell.
  void ExpectCards(const Card* cards);
  // Holds the slots of mask and draws; waits for the door to settle.
  void Draw(int mask);
  // Draws to lose (a hold that pays nothing) until the game ends.
  void LoseToTheEnd();
  // Sets a seed whose first hand can be drawn to a win of 100 or more
  // (above every placeholder, so rank 1), short of the first picture;
  // returns the hold that does it.
  int FirstWin();
  // At home: one Arcade game whose first hand is drawn with the hold win,
  // left with Escape and "Y", the top scorers shown, out through the menu.
  void PlayOneWin(const fs::path& home, const std::string& name, int win);
  // At home: the door started as the sysop and left from its menu, so it
  // sends what waits and ranks what arrived.
  void VisitMenu(const fs::path& home);

  // A remote caller on wire (door32.sys already written) starts an Arcade
  // game on a seed whose first hand loses, draws, and from then on reads
  // nothing: the door must end at the inactivity limit of minuteMs. The
  // pauses run, so the draw's animation writes more than the line holds.
  void PlayUntilTheLineTakesNoOutput(TWire wire, int minuteMs);

  // ---- What a result leaves ----

  // The top scorers at the end of a game that entered the table at rank
  // 1: the player, the board, the mode and the cash in their columns.
  void ExpectEnteredTable(const std::string& name, int32_t cash, const std::string& bbs,
                          const std::string& mode);
  // The table after a result went in at rank 1: the result, then the
  // table before it, one rank down.
  void ExpectRecordedFirst(const std::vector<TScoreRow>& before, const TScoreRow& record);

  uint32_t Seed = 1;
  // The limits' minute Start runs the door on (BRENNICK_MINUTE_MS); 0: the
  // real one.
  int MinuteMs = 0;
  int Mode = 0;
  std::vector<int> Masks;
  TGameState Game;

  TTempDir Temp{"brennick_accept"};
  fs::path Home, Work;
};

}  // namespace accept
