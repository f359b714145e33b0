#include "game/menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/home.h"
#include "base/random.h"
#include "door/f_Door.h"
#include "game/cards.h"
#include "game/play.h"
#include "game/testing/testkit.h"
#include "scores/config.h"
#include "scores/ibbs.h"
#include "scores/ibbs_import.h"
#include "scores/ids.h"
#include "scores/packet.h"
#include "scores/scores.h"
#include "term/console.h"

namespace {

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ConsoleTestBegin();
    MakeFixtureHome();
    CreateScoreFile();
    DropInfo.Alias = "Ann";
    BbsName = "Test Board";
    CurrentScore = TScoreRecord{"Ann", 0, "1-1-25", 0, "Test Board"};
    ClearHolds();
    Randomize(99);
  }
  void TearDown() override
  {
    ConsoleTestEnd();
    RemoveFixtureHome();
  }

  // Runs the menu until the keys run out; false if it returned by itself.
  // The caller types keys once the menu waits for one, and each of later
  // at each wait after.
  bool MenuUntilGone(const std::string& keys, const std::vector<std::string>& later = {})
  {
    if (!keys.empty())
      ConsoleTestKeysLater(keys);
    for (const std::string& k : later)
      ConsoleTestKeysLater(k);
    try {
      MainMenu();
    } catch (const TConsoleQuit&) {
      return true;
    }
    return false;
  }

  // The entry shown lit, from the screen.
  std::string LitEntry()
  {
    std::string lit;
    for (int y = 8; y <= 15; y++)
      if (ScreenCopyAttr(31, y) == 0x5F)
        for (int x = 31; x < 50; x++)
          lit += static_cast<char>(ScreenCopyChar(x, y));
    while (!lit.empty() && lit.back() == ' ')
      lit.pop_back();
    return lit;
  }
};

TEST_F(MenuTest, MenuScreenMatchesItsSnapshot)
{
  ASSERT_TRUE(MenuUntilGone(""));
  ExpectSnapshot("menu", ScreenSnapshot());
}

TEST_F(MenuTest, LightBarKeys)
{
  const std::string down7 = std::string(kDown) + kDown + kDown + kDown + kDown + kDown + kDown;
  const struct {
    std::string Keys;
    const char* Lit;
  } cases[] = {
      {"", " Play Arcade"},
      {kUp, " Play Arcade"},
      {kDown, " Play Free"},
      {down7, " Exit"},
      {down7 + kDown, " Exit"},
      {kEnd, " Exit"},
      {kPageDown, " Exit"},
      {std::string(kEnd) + kHome, " Play Arcade"},
      {std::string(kEnd) + kPageUp, " Play Arcade"},
      {std::string(kEnd) + kUp, " About"},
      {std::string(kDown) + "u1x ", " Play Free"},  // no hot keys
  };
  for (const auto& c : cases) {
    ConsoleTestEnd();
    ConsoleTestBegin();
    ASSERT_TRUE(MenuUntilGone(c.Keys));
    EXPECT_EQ(LitEntry(), c.Lit) << "keys " << c.Keys.size();
  }
}

TEST_F(MenuTest, ExitClearsTheScreenAndReturns)
{
  EXPECT_FALSE(MenuUntilGone(std::string(kEnd) + "\r"));
  EXPECT_EQ(ScreenCopyChar(40, 10), ' ');
  EXPECT_EQ(TextAttribute, 7);
}

// Escape and every screen come back to a menu drawn afresh, the light bar
// on the first entry, the card animation included.
TEST_F(MenuTest, EveryChoiceRedrawsTheMenu)
{
  WriteHomeFile("files/help.ans", "HELP PAGE");
  const struct {
    const char* Name;
    std::string Keys;
    std::vector<std::string> Later;  // at the screen chosen
  } cases[] = {
      {"escape", "\x1b", {}},
      {"help", std::string(kDown) + kDown + kDown + "\r", {"x"}},
      {"cards", std::string(kDown) + kDown + kDown + kDown + "\r", {"x"}},
      {"about", std::string(kEnd) + kUp + "\r", {"x"}},
      {"top scores", std::string(kDown) + kDown + kDown + kDown + kDown + "\r", {"x"}},
  };
  for (const auto& c : cases) {
    ConsoleTestEnd();
    ConsoleTestBegin();
    uint64_t start = ConsoleTestClock();
    ASSERT_TRUE(MenuUntilGone(c.Keys, c.Later)) << c.Name;
    EXPECT_EQ(LitEntry(), " Play Arcade") << c.Name;
    // Two menu screens: 5 flips of 200 ms and two panel steps of 100 ms each.
    EXPECT_EQ(ConsoleTestClock() - start, 2u * 1200) << c.Name;
  }
}

// Keys typed before the menu's entries were on the screen choose nothing:
// the light bar starts on the first entry, and the key typed at the menu
// is the one that acts.
TEST_F(MenuTest, KeysTypedBeforeTheMenuIsDrawnAreDropped)
{
  ConsoleTestKeys("\r");
  ASSERT_TRUE(MenuUntilGone(kDown));
  EXPECT_EQ(LitEntry(), " Play Free");
  EXPECT_NE(ScreenCopyChar(3, 7), 'S');  // no game began

  ConsoleTestEnd();
  ConsoleTestBegin();
  WriteHomeFile("files/help.ans", "HELP PAGE");
  // Enter twice on a page: the second is typed before the menu is back.
  ASSERT_TRUE(MenuUntilGone(std::string(kDown) + kDown + kDown + "\r", {"\r\r"}));
  EXPECT_EQ(LitEntry(), " Play Arcade");
  EXPECT_NE(ScreenCopyChar(3, 7), 'S');
}

TEST_F(MenuTest, HelpShowsItsArtAndWaitsForAKey)
{
  WriteHomeFile("files/help.ans", "HELP PAGE");
  ASSERT_TRUE(MenuUntilGone(std::string(kDown) + kDown + kDown + "\r"));
  EXPECT_EQ(ScreenCopyChar(1, 1), 'H');
  EXPECT_EQ(ScreenCopyChar(6, 1), 'P');
  EXPECT_EQ(CursorColumn(), 79);
  EXPECT_EQ(CursorRow(), 24);
}

TEST_F(MenuTest, StatusFromTheMenuShowsTheLastRecord)
{
  CurrentScore.Cash = 777;
  for (const char* key : {"U", "u"}) {
    ASSERT_TRUE(MenuUntilGone(key));
    EXPECT_NE(ScreenSnapshot(4, 4).find("Cash : 777"), std::string::npos) << key;
    ConsoleTestEnd();
    ConsoleTestBegin();
  }
  ASSERT_TRUE(MenuUntilGone(""));
  std::string menu = ScreenSnapshot();
  ConsoleTestEnd();
  ConsoleTestBegin();
  ASSERT_TRUE(MenuUntilGone("Ux"));
  EXPECT_EQ(ScreenSnapshot(), menu);
}

TEST_F(MenuTest, PlayEntriesSetTheMode)
{
  const struct {
    std::string Keys;
    uint8_t Mode;
  } cases[] = {
      {"\r", kModeArcade},
      {std::string(kDown) + "\r", kModeFree},
      {std::string(kDown) + kDown + "\r", kModeTen},
  };
  for (const auto& c : cases) {
    ConsoleTestEnd();
    ConsoleTestBegin();
    ASSERT_TRUE(MenuUntilGone(c.Keys));
    EXPECT_EQ(GameMode, c.Mode);
    EXPECT_EQ(ScreenCopyChar(3, 7), 'S');  // the score panel's "Score:"
  }
}

// The notice stands on the finished menu screen, where it can be read.
TEST_F(MenuTest, ImportedScoresAreAnnouncedOnTheMenu)
{
  IncomingDir = HomeDir + "in/";
  DownloadCommand = "";
  PacketPostfix = ".ibs";
  PacketSettleMs = 0;  // the packet below is whole as soon as it is written
  ASSERT_TRUE(MenuUntilGone(""));
  EXPECT_EQ(ScreenSnapshot(25, 25).find("New Scores"), std::string::npos);

  ConsoleTestEnd();
  ConsoleTestBegin();
  std::filesystem::create_directories(IncomingDir);
  TScoreRecord peer{"Bea", 4000, "2-2-25", 0, "Other Board"};
  WriteHomeFile("in/zolta-7.ibs", EncodeBase64(RecordLine(peer)) + "\r\n");
  // A key still to come: a caller already gone would stop the import.
  ASSERT_TRUE(MenuUntilGone("x"));
  std::string notice = "New Scores from InterBBS imported!";
  for (size_t i = 0; i < notice.size(); i++) {
    EXPECT_EQ(ScreenCopyChar(1 + i, 25), notice[i]) << i;
    EXPECT_EQ(ScreenCopyAttr(1 + i, 25), 0x0F) << i;
  }
  TScoreRecord table[kScoreRanks];
  ReadScoreTable(table);
  EXPECT_EQ(table[0].Name, "Bea");

  // Only the first menu screen carries it.
  ConsoleTestEnd();
  ConsoleTestBegin();
  WriteHomeFile("in/zolta-8.ibs", EncodeBase64(RecordLine(peer)) + "\r\n");
  ASSERT_TRUE(MenuUntilGone("\x1b"));
  EXPECT_EQ(ScreenSnapshot(25, 25).find("New Scores"), std::string::npos);
  IncomingDir = "";
}

}  // namespace
