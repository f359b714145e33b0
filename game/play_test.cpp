#include "game/play.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/home.h"
#include "base/log.h"
#include "base/random.h"
#include "base/strutil.h"
#include "base/testing/tempdir.h"
#include "door/f_Door.h"
#include "game/cards.h"
#include "game/table.h"
#include "game/testing/testkit.h"
#include "scores/config.h"
#include "scores/scores.h"
#include "term/console.h"
#include "term/limits.h"

namespace {

class PlayTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ConsoleTestBegin();
    MakeFixtureHome();
    CreateScoreFile();
    ReadScoreTable(before_);
    DropInfo.Alias = "Ann";
    BbsName = "Test Board";
    CurrentScore = TScoreRecord{"Ann", 0, "1-1-25", 0, "Test Board"};
    ClearHolds();
    Randomize(1234);
  }
  void TearDown() override
  {
    ConsoleTestEnd();
    RemoveFixtureHome();
  }

  // A hand that the draw scores as it stands: every slot held.
  void HoldHand(const char* cards)
  {
    static const std::string ranks = "23456789TJQKA";
    static const std::string suits = "schd";
    for (int slot = 1; slot <= 5; slot++) {
      Hand[slot] = Card{static_cast<uint8_t>(suits.find(cards[slot * 3 - 2]) + 1),
                        static_cast<uint8_t>(ranks.find(cards[slot * 3 - 3]) + 2)};
      Held[slot] = true;
    }
  }

  void StartState(uint8_t mode, int32_t score, uint8_t hands, int32_t level)
  {
    GameMode = mode;
    Score = score;
    HandsLeft = hands;
    ImageLevel = level;
  }

  void Pictures(int count)
  {
    WriteHomeFile("files/ready.ans", "READY");
    for (int k = 1; k <= count; k++)
      WriteHomeFile("images/" + std::to_string(k) + ".ans", "PICTURE" + std::to_string(k) + "!");
  }

  // A caller who watches the screen: each turn's keys typed when the game
  // waits for a key. Keys typed ahead of a hand would be dropped.
  void TypeTurns(const std::string& turn, int count, const std::string& last = "")
  {
    for (int i = 0; i < count; i++)
      ConsoleTestKeysLater(turn);
    if (!last.empty())
      ConsoleTestKeysLater(last);
  }

  // Plays until the scripted keys run out and the caller counts as gone;
  // keys are typed once the first hand is on the table.
  bool PlayUntilGone(const std::string& keys)
  {
    if (!keys.empty())
      ConsoleTestKeysLater(keys);
    try {
      PlayGame();
    } catch (const TConsoleQuit& quit) {
      EXPECT_EQ(quit.Code, 0);
      return true;
    }
    return false;
  }

  // The result is in the score file exactly when it beat the table.
  void ExpectRecorded(int32_t cash, uint8_t mode)
  {
    int32_t lowest = before_[0].Cash;
    for (const TScoreRecord& r : before_)
      lowest = std::min(lowest, r.Cash);
    TScoreRecord table[kScoreRanks];
    ReadScoreTable(table);
    bool found = false;
    for (const TScoreRecord& r : table)
      found |= r.Name == "Ann" && r.Cash == cash && r.Mode == mode;
    EXPECT_EQ(found, cash > 0 && cash >= lowest) << "cash " << cash;
  }

  TScoreRecord before_[kScoreRanks];
};

int Count(const std::string& text, const std::string& word)
{
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    n++;
  return n;
}

// ---- The game's record ------------------------------------------------

TEST(ResetCurrentScore, CutsEachField)
{
  DropInfo.Alias = "TheQuiteLongAliasOfACallerWith40Letters!";
  std::string savedBbs = BbsName;
  BbsName = std::string(50, 'B');
  CurrentScore.Cash = 900;
  CurrentScore.Mode = 2;
  ResetCurrentScore();
  EXPECT_EQ(CurrentScore.Cash, 0);
  EXPECT_EQ(CurrentScore.Mode, 0);
  EXPECT_EQ(CurrentScore.Name, "TheQuiteLongAliasOfACallerWith");
  EXPECT_EQ(DropInfo.Alias.size(), 40u);  // the alias itself stays whole
  EXPECT_EQ(CurrentScore.Bbs, std::string(40, 'B'));
  EXPECT_EQ(CurrentScore.Date, DateText());
  BbsName = savedBbs;
}

// ---- The draw and its rewards -----------------------------------------

TEST_F(PlayTest, AFlushFromNothingGivesOnePicture)
{
  Pictures(3);
  StartState(kModeArcade, 0, 5, 0);
  HoldHand("2h 9h 4h Jh 7h");
  ConsoleTestTakeLiteral();
  DrawAndScore();
  std::string shown = ConsoleTestTakeLiteral();
  EXPECT_EQ(Score, 500);
  EXPECT_EQ(HandsLeft, 8);
  EXPECT_EQ(ImageLevel, 1);
  EXPECT_EQ(NextImageTarget(), 1000);
  EXPECT_LT(shown.find("READY"), shown.find("PICTURE1!"));
  EXPECT_EQ(Count(shown, "PICTURE"), 1);
  EXPECT_FALSE(IsGameOver());
}

struct TRewardCase {
  const char* Name;
  int32_t Score;
  int32_t Level;
  uint8_t Hands;
  const char* Cards;
  int32_t ScoreAfter;
  int32_t LevelAfter;
  uint8_t HandsAfter;
};

TEST_F(PlayTest, RewardStepsAreCountedInFullWidth)
{
  const TRewardCase cases[] = {
      {"jacks reach 500", 450, 0, 2, "Js Jh 4c 7d 9s", 500, 1, 5},
      {"royal from 0: ten steps", 0, 0, 5, "Th Jh Qh Kh Ah", 5000, 10, 35},
      {"below the next step", 600, 1, 4, "2s 2h 4c 4d 9s", 700, 1, 4},
      {"hands stop short of the quit mark", 0, 0, 250, "Th Jh Qh Kh Ah", 5000, 10, 254},
      {"past 255 steps, no wrap", 129950, 0, 5, "Js Jh 4c 7d 9s", 130000, 260, 254},
      {"a loss in Arcade costs a hand", 700, 1, 3, "2s 5h 9c Jd Ks", 700, 1, 2},
  };
  for (const TRewardCase& c : cases) {
    StartState(kModeArcade, c.Score, c.Hands, c.Level);
    HoldHand(c.Cards);
    DrawAndScore();
    EXPECT_EQ(Score, c.ScoreAfter) << c.Name;
    EXPECT_EQ(ImageLevel, c.LevelAfter) << c.Name;
    EXPECT_EQ(int(HandsLeft), int(c.HandsAfter)) << c.Name;
  }
}

// Keys typed while the result and the next deal go by are dropped before
// the new hand reads its first key; Escape still ends a picture.
TEST_F(PlayTest, KeysTypedDuringTheResultAndTheDealAreDropped)
{
  StartState(kModeArcade, 700, 3, 1);
  HoldHand("2s 5h 9c Jd Ks");
  ConsoleTestKeys(" \r");
  DrawAndScore();
  EXPECT_EQ(int(HandsLeft), 2);
  EXPECT_FALSE(KeyWaiting());

  ConsoleTestEnd();
  ConsoleTestBegin();
  Pictures(1);
  StartState(kModeArcade, 0, 5, 0);
  HoldHand("2h 9h 4h Jh 7h");
  ConsoleTestKeys("\x1b");
  ConsoleTestTakeLiteral();
  DrawAndScore();
  std::string shown = ConsoleTestTakeLiteral();
  EXPECT_EQ(shown.find("READY"), std::string::npos);
  EXPECT_NE(shown.find("PICTURE1!"), std::string::npos);
}

TEST_F(PlayTest, OneDrawShowsEveryPictureItPasses)
{
  Pictures(10);
  StartState(kModeTen, 0, 10, 0);
  HoldHand("Th Jh Qh Kh Ah");
  ConsoleTestTakeLiteral();
  DrawAndScore();
  std::string shown = ConsoleTestTakeLiteral();
  size_t at = 0;
  for (int k = 1; k <= 10; k++) {
    std::string picture = "PICTURE" + std::to_string(k) + "!";
    size_t ready = shown.find("READY", at);
    size_t found = shown.find(picture, at);
    ASSERT_NE(found, std::string::npos) << picture;
    EXPECT_LT(ready, found) << picture;
    at = found;
  }
  EXPECT_EQ(HandsLeft, 40);
}

TEST_F(PlayTest, AMissingPictureShowsNothingButStillRewards)
{
  WriteHomeFile("files/ready.ans", "READY");
  StartState(kModeArcade, 0, 5, 0);
  HoldHand("2h 9h 4h Jh 7h");
  ConsoleTestTakeLiteral();
  DrawAndScore();
  EXPECT_EQ(ConsoleTestTakeLiteral().find("READY"), std::string::npos);
  EXPECT_EQ(HandsLeft, 8);
  EXPECT_EQ(ImageLevel, 1);
}

TEST_F(PlayTest, LossesCountDownOnlyOutsideFreeMode)
{
  const struct {
    uint8_t Mode;
    uint8_t Hands;
    uint8_t HandsAfter;
    bool Over;
  } cases[] = {
      {kModeArcade, 2, 1, false},
      {kModeArcade, 1, 0, true},
      {kModeTen, 1, 0, true},
      {kModeFree, 5, 5, false},
  };
  for (const auto& c : cases) {
    StartState(c.Mode, 0, c.Hands, 0);
    HoldHand("2s 5h 9c Jd Ks");
    DrawAndScore();
    EXPECT_EQ(int(HandsLeft), int(c.HandsAfter)) << int(c.Mode);
    EXPECT_EQ(IsGameOver(), c.Over) << int(c.Mode);
  }
}

TEST_F(PlayTest, TheDrawKeepsHeldCardsAndReplacesTheRest)
{
  BuildDeck();
  ShuffleDeck();
  DeckPos = 1;
  ClearHolds();
  DealHand();
  Card first[6];
  std::copy(Hand, Hand + 6, first);
  Held[1] = true;
  Held[3] = true;
  uint64_t start = ConsoleTestClock();
  DealHand();
  EXPECT_EQ(ConsoleTestClock() - start, 600u);  // a flip of 200 ms for each of three slots
  for (int slot = 1; slot <= 5; slot++) {
    bool same = Hand[slot].Suit == first[slot].Suit && Hand[slot].Rank == first[slot].Rank;
    if (Held[slot]) {
      EXPECT_TRUE(same) << slot;
    }
  }
}

// ---- Whole games --------------------------------------------------------

// Down to the button, then draw: no card held.
const std::string kDraw = std::string(kDown) + " ";

// One rule for every deal: a Space typed while a hand is dealt, the
// first of the game or a later one, does not hold its card 1; the same
// Space typed once the hand waits does.
TEST_F(PlayTest, OnlyKeysTypedAtTheHandAct)
{
  const struct {
    const char* Name;
    std::string AtOnce;  // typed before the first hand is whole
    std::vector<std::string> Later;
    bool Held1;
  } cases[] = {
      {"during the first deal", " ", {}, false},
      {"at the first hand", "", {" "}, true},
      {"during the draw and the next deal", "", {kDraw + " "}, false},
      {"at the next hand", "", {kDraw, " "}, true},
  };
  GameMode = kModeFree;
  for (const auto& c : cases) {
    ConsoleTestEnd();
    ConsoleTestBegin();
    Randomize(1234);
    ConsoleTestKeys(c.AtOnce);
    for (const std::string& k : c.Later)
      ConsoleTestKeysLater(k);
    ASSERT_TRUE(PlayUntilGone("")) << c.Name;
    EXPECT_EQ(Held[1], c.Held1) << c.Name;
  }
}

struct TModeCase {
  uint8_t Mode;
  int Hands;
};

TEST_F(PlayTest, ArcadeAndTenRunToTheirEndAndAreRecorded)
{
  for (TModeCase c : {TModeCase{kModeArcade, 5}, TModeCase{kModeTen, 10}}) {
    ConsoleTestEnd();
    ConsoleTestBegin();
    CreateScoreFile();
    ReadScoreTable(before_);
    GameMode = c.Mode;
    TypeTurns(kDraw, 400, "\r");  // the Enter answers the top scorers
    ConsoleTestTakeLiteral();
    PlayGame();
    std::string shown = ConsoleTestTakeLiteral();
    EXPECT_EQ(HandsLeft, 0);
    // Every loss costs a hand; every picture step gave three.
    EXPECT_EQ(Count(shown, FixtureLetters("You Loose!", 'b')), c.Hands + 3 * ImageLevel);
    EXPECT_EQ(CurrentScore.Cash, Score);
    EXPECT_EQ(CurrentScore.Mode, c.Mode);
    ExpectRecorded(Score, c.Mode);
  }
}

TEST_F(PlayTest, FreeModeEndsOnlyByQuittingAndIsNotRecorded)
{
  GameMode = kModeFree;
  TypeTurns(kDraw, 30, "\x1by");
  PlayGame();
  EXPECT_EQ(HandsLeft, kQuitMark);
  EXPECT_EQ(CurrentScore.Cash, Score);
  TScoreRecord table[kScoreRanks];
  ReadScoreTable(table);
  for (int i = 0; i < kScoreRanks; i++)
    EXPECT_EQ(table[i].Cash, before_[i].Cash) << i;
}

TEST_F(PlayTest, QuitAnsweredNoGoesOnWithTheSameCards)
{
  GameMode = kModeArcade;
  ASSERT_TRUE(PlayUntilGone(" \x1b"));
  ExpectSnapshot("quit-question", ScreenSnapshot(1, 8));

  ConsoleTestEnd();
  ConsoleTestBegin();
  Randomize(1234);
  ASSERT_TRUE(PlayUntilGone(" "));
  std::string dealt = ScreenSnapshot();
  ConsoleTestEnd();
  ConsoleTestBegin();
  Randomize(1234);
  // Escape, "n", and an Enter answering a second question: neither draws
  // nor toggles a hold.
  ASSERT_TRUE(PlayUntilGone(" \x1bn\x1b\r"));
  EXPECT_EQ(ScreenSnapshot(), dealt);
  EXPECT_TRUE(Held[1]);
  EXPECT_EQ(HandsLeft, 5);
}

TEST_F(PlayTest, QuitAnsweredYesRecordsTheGame)
{
  // The first seed whose three draws win something: the quit must keep it.
  GameMode = kModeArcade;
  for (uint32_t seed = 1; seed < 100 && Score == 0; seed++) {
    ConsoleTestEnd();
    ConsoleTestBegin();
    Randomize(seed);
    TypeTurns(kDraw, 3, "\x1bY");
    ConsoleTestKeysLater("\r");  // at the top scorers
    PlayGame();
  }
  EXPECT_EQ(HandsLeft, kQuitMark);
  ASSERT_GT(Score, 0);
  EXPECT_EQ(CurrentScore.Cash, Score);
  EXPECT_EQ(CurrentScore.Mode, kModeArcade);
  ExpectRecorded(Score, kModeArcade);
}

TEST_F(PlayTest, HoldsAndCursorFollowTheKeyTable)
{
  const struct {
    const char* Name;
    std::string Keys;
    int Selected;
    bool OnButton;
    const char* Holds;  // slots 1 to 5
  } cases[] = {
      {"left wraps to 5", kLeft, 5, false, "....."},
      {"right wraps to 1", std::string(kEnd) + kRight, 1, false, "....."},
      {"home and end", std::string(kEnd) + kLeft + kHome, 1, false, "....."},
      {"space and enter toggle", std::string(" ") + kRight + "\r" + kRight + " " + " ", 3, false,
       "HH..."},
      {"lower-case u and letters do nothing", std::string(kRight) + "ux9", 2, false, "....."},
      {"on the button, moves change nothing", std::string(kRight) + kDown + kLeft + kEnd + kHome, 2,
       true, "....."},
      {"up leaves the button", std::string(kDown) + kUp + " ", 1, false, "H...."},
  };
  for (const auto& c : cases) {
    ConsoleTestEnd();
    ConsoleTestBegin();
    GameMode = kModeFree;
    ASSERT_TRUE(PlayUntilGone(c.Keys)) << c.Name;
    EXPECT_EQ(Selected, c.Selected) << c.Name;
    EXPECT_EQ(OnDrawButton, c.OnButton) << c.Name;
    std::string holds;
    for (int slot = 1; slot <= 5; slot++)
      holds += Held[slot] ? 'H' : '.';
    EXPECT_EQ(holds, c.Holds) << c.Name;
  }
}

// The plate labels: yellow for a held card, green under the cursor when
// held, dark grey under the cursor when not; on the button only holds lit.
TEST_F(PlayTest, PlatesShowHoldsAndTheCursor)
{
  const struct {
    std::string Keys;
    uint8_t Labels[5];
  } cases[] = {
      {"", {0x7E, 0x78, 0x78, 0x78, 0x78}},  // the first plate drawn lit once more
      {" ", {0x7A, 0x78, 0x78, 0x78, 0x78}},
      {std::string(" ") + kRight, {0x7E, 0x78, 0x78, 0x78, 0x78}},
      {std::string(kRight) + kRight, {0x78, 0x78, 0x78, 0x78, 0x78}},
      {std::string(" ") + kDown, {0x7E, 0x78, 0x78, 0x78, 0x78}},
      {std::string(kRight) + kDown, {0x78, 0x78, 0x78, 0x78, 0x78}},
  };
  for (const auto& c : cases) {
    ConsoleTestEnd();
    ConsoleTestBegin();
    GameMode = kModeFree;
    ASSERT_TRUE(PlayUntilGone(c.Keys));
    for (int slot = 1; slot <= 5; slot++)
      EXPECT_EQ(ScreenCopyAttr(CardColumn[slot] + 3, kPlateTop + 1), c.Labels[slot - 1])
          << "keys " << c.Keys.size() << " slot " << slot;
  }
}

TEST_F(PlayTest, DealtTableAndButtonMatchTheirSnapshots)
{
  GameMode = kModeArcade;
  // Hold slots 1 and 3, cursor on slot 4.
  std::string holds = std::string(" ") + kRight + kRight + " " + kRight;
  ASSERT_TRUE(PlayUntilGone(holds));
  ExpectSnapshot("dealt-with-holds", ScreenSnapshot());

  ConsoleTestEnd();
  ConsoleTestBegin();
  Randomize(1234);
  ASSERT_TRUE(PlayUntilGone(holds + kDown));
  ExpectSnapshot("cursor-on-button", ScreenSnapshot(9, 25));
}

TEST_F(PlayTest, StatusDuringAGameShowsNoCashYet)
{
  CurrentScore.Cash = 900;  // from an earlier game
  GameMode = kModeArcade;
  for (const char* key : {"U", "u"}) {
    CurrentScore.Cash = 900;
    ASSERT_TRUE(PlayUntilGone(key));
    std::string status = ScreenSnapshot(1, 4);
    EXPECT_NE(status.find("Name : Ann"), std::string::npos) << key;
    EXPECT_NE(status.find("Cash : 0 "), std::string::npos) << key;
    ConsoleTestEnd();
    ConsoleTestBegin();
  }
  Randomize(1234);
  ASSERT_TRUE(PlayUntilGone(""));
  std::string dealt = ScreenSnapshot();
  ConsoleTestEnd();
  ConsoleTestBegin();
  Randomize(1234);
  ASSERT_TRUE(PlayUntilGone("Ux"));
  EXPECT_EQ(ScreenSnapshot(), dealt);
}

// A caller who hangs up mid-game has quit: the score so far is recorded.
TEST_F(PlayTest, HangupRecordsTheGameAsQuit)
{
  GameMode = kModeTen;
  for (uint32_t seed = 1; seed < 100 && Score == 0; seed++) {
    ConsoleTestEnd();
    ConsoleTestBegin();
    Randomize(seed);
    TypeTurns(kDraw, 4);
    ASSERT_TRUE(PlayUntilGone(""));
  }
  ASSERT_GT(HandsLeft, 0);
  ASSERT_NE(HandsLeft, kQuitMark);
  ASSERT_GT(Score, 0);
  EXPECT_EQ(CurrentScore.Cash, Score);
  EXPECT_EQ(CurrentScore.Mode, kModeTen);
  ExpectRecorded(Score, kModeTen);
}

// A call that ends at a limit, or on a hangup, in the middle of a game on
// the virtual clock: the game is recorded as quit, and the log says how.
TEST_F(PlayTest, ALimitRecordsTheGameAsQuit)
{
  struct {
    const char* Name;
    int32_t Inactivity;
    int32_t Seconds;
    uint64_t EndsAt;  // virtual ms after the last key
    const char* How;
  } cases[] = {
      {"inactivity", 5, 0, 5 * 60000, "game quit at the inactivity limit"},
      {"time limit", 5, 4 * 60, 4 * 60000, "game quit at the time limit"},
      {"hangup", 0, 0, 0, "game quit at hangup"},
  };
  const std::string log = HomeDir + "brennick.log";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EraseFile(log);
    LogOpen(log);
    GameMode = kModeTen;
    Score = 0;
    for (uint32_t seed = 1; seed < 100 && Score == 0; seed++) {
      ConsoleTestEnd();
      ConsoleTestBegin();
      ConsoleTestStayOnLine();
      SetInactivityLimit(c.Inactivity);
      SetCallTimeLeft(c.Seconds);
      Randomize(seed);
      // Typed once the first hand waits, well after its deal.
      ConsoleTestKeysAt(10000, kDraw);
      ASSERT_TRUE(PlayUntilGone(""));
    }
    LogOpen("");
    ASSERT_GT(Score, 0);
    ASSERT_NE(HandsLeft, kQuitMark);
    EXPECT_GE(ConsoleTestClock(), c.EndsAt);
    EXPECT_EQ(CurrentScore.Cash, Score);
    ExpectRecorded(Score, kModeTen);
    std::string text = ReadFile(log);
    EXPECT_NE(text.find(std::string(c.How) + ": Ten, cash " + std::to_string(Score) + ", "),
              std::string::npos)
        << text;
  }
}

}  // namespace
