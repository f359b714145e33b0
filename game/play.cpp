#include "game/play.h"

#include <climits>
#include <string>

#include "art/TDF.h"
#include "art/ansi.h"
#include "base/home.h"
#include "base/log.h"
#include "base/strutil.h"
#include "door/f_Door.h"
#include "game/cards.h"
#include "game/table.h"
#include "game/topscore.h"
#include "scores/config.h"
#include "scores/ibbs.h"
#include "scores/scores.h"
#include "term/console.h"
#include "term/limits.h"
#include "term/pipe.h"

uint8_t GameMode = kModeArcade;
int32_t Score = 0;
uint8_t HandsLeft = 0;
int32_t ImageLevel = 0;
int Selected = 1;
bool OnDrawButton = false;

static bool GameOver = false;
// Set at the first deal, cleared as the result is recorded; a caller who
// hangs up in between has the game recorded as quit.
static bool InsertPending = false;

enum { kPointsPerImage = 500, kHandsPerImage = 3, kMostHands = 254 };

int32_t ImageTarget(int32_t level)
{
  int64_t target = (static_cast<int64_t>(level) + 1) * kPointsPerImage;
  return target > INT32_MAX ? INT32_MAX : static_cast<int32_t>(target);
}

int32_t NextImageTarget()
{
  return ImageTarget(ImageLevel);
}

uint8_t HandsAfterImage(uint8_t handsLeft)
{
  return handsLeft + kHandsPerImage > kMostHands ? kMostHands : handsLeft + kHandsPerImage;
}

void ResetCurrentScore()
{
  CurrentScore.Cash = 0;
  CurrentScore.Date = CutText(DateText(), kScoreDateMax);
  CurrentScore.Name = CutText(DropInfo.Alias, kScoreNameMax);
  CurrentScore.Bbs = CutText(BbsName, kScoreBbsMax);
  CurrentScore.Mode = kModeArcade;
}

// The score panel of the game in progress.
static void ShowScorePanel()
{
  DrawScorePanel(
      {.Score = Score, .HandsLeft = HandsLeft, .NextTarget = NextImageTarget(), .Mode = GameMode});
}

void ShowHolds()
{
  DrawHoldPlates();
  for (int slot = 1; slot <= 5; slot++)
    if (Held[slot])
      DrawHoldPlateLit(CardColumn[slot], kPlateTop);
  if (!OnDrawButton) {
    DrawHoldPlateLit(CardColumn[Selected], kPlateTop);
    WriteAt(CardColumn[Selected] + 3, kPlateTop + 1, Held[Selected] ? 0x7A : 0x78, "H O L D");
  }
}

void DealHand()
{
  for (int slot = 1; slot <= 5; slot++) {
    if (Held[slot])
      continue;
    DealCard(slot);
    DrawCardEdge(CardColumn[slot], kCardTop);
    Pause(100);
    DrawCardFace(CardColumn[slot], kCardTop, Hand[slot].Rank, Hand[slot].Suit);
    Pause(100);
  }
}

uint8_t StartingHands(uint8_t mode)
{
  return mode == kModeTen ? 10 : 5;
}

int32_t ScoreAfterDraw(int32_t score, int32_t payout)
{
  return score > INT32_MAX - payout ? INT32_MAX : score + payout;
}

uint8_t HandsAfterDraw(uint8_t handsLeft, int32_t payout, uint8_t mode)
{
  return payout == 0 && mode != kModeFree ? handsLeft - 1 : handsLeft;
}

bool GameOverWith(uint8_t handsLeft, uint8_t mode)
{
  return handsLeft == 0 && (mode == kModeArcade || mode == kModeTen);
}

bool IsGameOver()
{
  return GameOverWith(HandsLeft, GameMode);
}

void StartHand()
{
  BuildDeck();
  DeckPos = 1;
  ShuffleDeck();
  // The holds of the last hand are still set: only the slots that were
  // thrown get a back; the others stay blank until dealt.
  DrawTable();
  ClearBanner();
  ClearHolds();
  DealHand();
  ShowScorePanel();
  DrawDrawButton(kButtonColumn, kButtonTop);
  Selected = 1;
  OnDrawButton = false;
  ShowHolds();
  // Keys typed before the hand was on the table were meant for none of
  // its cards: the first deal of a game and every later one alike.
  DropWaitingKeys();
}

static void ShowPicture(const std::string& path)
{
  TextAttribute = 7;
  ClearScreen();
  ShowAnsiPaced(path, 1);
  Pause(1000);
}

// Every 500 points reached gives three hands and a picture. Counted in
// full width: one draw may pass many steps, and the hands stop short of
// the quit mark.
static void GiveRewards()
{
  if (Score < NextImageTarget() || Score <= 0)
    return;
  int32_t steps = Score / kPointsPerImage;
  for (int32_t k = ImageLevel + 1; k <= steps; k++) {
    HandsLeft = HandsAfterImage(HandsLeft);
    ImageLevel++;
    std::string path = HomeDir + "images" + "/" + IntToText(k) + ".ans";
    if (FileFound(path)) {
      ShowPicture(FilesPath(kReadyArt));
      ShowPicture(path);
    }
  }
}

void DrawAndScore()
{
  DealHand();
  int32_t payout = ScoreHand();
  Score = ScoreAfterDraw(Score, payout);
  HandsLeft = HandsAfterDraw(HandsLeft, payout, GameMode);
  const TPayRow& row = PayRowOf(payout);
  ShowHandBanner(row.BannerColumn, row.Banner);
  Pause(1000);
  GiveRewards();
  if (HandsLeft > 0)
    StartHand();
  GameOver = IsGameOver();
}

// Asks in large letters; the answer is the whole turn, so a Space or Enter
// typed here neither toggles a hold nor draws.
static void AskQuit()
{
  ClearBanner();
  LoadFont(FilesPath(kBannerFont));
  FontSpacing = 1;
  SetForeground(5);
  WriteFontText(2, 1, "Are you sure? (Y/N)");
  bool extended;  // an extended key's code belongs to the answer too
  int key = ReadKey(extended);
  if (!extended && (key == 'y' || key == 'Y'))
    HandsLeft = kQuitMark;
  ClearBanner();
  ShowScorePanel();
}

// One key per turn, tested in a fixed order: the extended keys, then "U"
// or "u", Escape, and Space or Enter. An extended key's code goes through the
// later tests too.
static void HandleKey()
{
  bool extended;
  int key = ReadKey(extended);
  if (extended) {
    switch (key) {
      case kKeyHome:
      case kKeyEnd:
      case kKeyLeft:
      case kKeyRight:
        if (OnDrawButton)
          break;
        if (key == kKeyHome)
          Selected = 1;
        else if (key == kKeyEnd)
          Selected = 5;
        else if (key == kKeyLeft)
          Selected = Selected == 1 ? 5 : Selected - 1;
        else
          Selected = Selected == 5 ? 1 : Selected + 1;
        ShowHolds();
        break;
      case kKeyUp:
        OnDrawButton = false;
        ShowHolds();
        DrawDrawButton(kButtonColumn, kButtonTop);
        break;
      case kKeyDown:
        OnDrawButton = true;
        ShowHolds();
        DrawDrawButtonLit(kButtonColumn, kButtonTop);
        break;
    }
  }
  if (key == 'U' || key == 'u')
    ShowStatus(CurrentScore, CallSecondsLeft());
  if (key == kKeyEscape) {
    AskQuit();
    return;
  }
  bool pressed = key == kKeySpace || key == kKeyEnter;
  if (pressed && !OnDrawButton) {
    Held[Selected] = !Held[Selected];
    ShowHolds();
  } else if (pressed && OnDrawButton) {
    DrawAndScore();
  }
}

// The log's line for a result: how the game ended, its mode and cash, and
// where it went.
static void LogResult(const std::string& how, const std::string& where)
{
  LogEvent(how + ": " + ModeName(GameMode) + ", cash " + IntToText(CurrentScore.Cash) + ", " +
           where);
}

// The result goes to the score file and to the other boards, unless the
// game was played in Free mode. Each step runs once per game, so a caller
// who hangs up halfway through it gets the rest done without the screens.
// how names the end for the log.
static void RecordGame(bool showTable, const std::string& how)
{
  bool show = false;
  if (InsertPending) {
    InsertPending = false;
    if (CurrentScore.Cash < Score)
      CurrentScore.Cash = Score;
    if (GameMode == kModeFree) {
      LogResult(how, "not recorded");
      return;
    }
    CurrentScore.Mode = GameMode;
    // Recorded, ranked and on its way to the league in one call; the rank
    // comes from the commit itself, not from a second read of the table.
    int rank = 0;
    bool entered = RecordResult(CurrentScore, &rank);
    LogResult(how, entered ? "rank " + IntToText(rank) : "not ranked");
    show = showTable && entered;
  }
  if (show)
    ShowTopScorers();
}

// A caller who hangs up mid-game, or whose call ends at a limit, has quit it.
static void RecordGameOnHangup()
{
  switch (LimitEnded()) {
    case leInactivity: RecordGame(false, "game quit at the inactivity limit"); break;
    case leTimeLimit: RecordGame(false, "game quit at the time limit"); break;
    default: RecordGame(false, "game quit at hangup"); break;
  }
}

void PlayGame()
{
  HandsLeft = StartingHands(GameMode);
  Score = 0;
  ImageLevel = 0;
  GameOver = false;
  // No slot is held yet, so the first hand is dealt like every later one.
  StartHand();
  ResetCurrentScore();
  InsertPending = true;
  SetHangupHandler(RecordGameOnHangup);
  // The cursor plate once more: its label stays yellow until the next key.
  DrawHoldPlateLit(CardColumn[1], kPlateTop);
  do
    HandleKey();
  while (!GameOver && HandsLeft != kQuitMark);
  // Keys typed while the last result went by answer neither the top
  // scorers nor the menu after it.
  DropWaitingKeys();
  RecordGame(true, HandsLeft == kQuitMark ? "game quit" : "game end");
  SetHangupHandler(nullptr);
  ClearHolds();
}
