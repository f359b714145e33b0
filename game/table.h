// The play screen: the poker table, card faces and backs, hold plates, the
// draw button, the score panel, result banners and the status screen.
// On the game's line below play: the menu and play call it, and it reads
// only the cards (Held) beneath it; every other value it draws is handed
// in. Nothing here changes the game's state; only ShowStatus reads a key.
#pragma once

#include <cstdint>
#include <string>

#include "game/modes.h"

struct TScoreRecord;

// Fonts and art of the game, in HomeDir's "files" folder.
inline constexpr const char* kRankFont = "ansiltr4.tdf";
inline constexpr const char* kScoreFont = "hemisphx.tdf";
inline constexpr const char* kBannerFont = "hobbes.tdf";  // banners and the quit question
inline constexpr const char* kTitleFont = "filex.tdf";
inline constexpr const char* kReadyArt = "ready.ans";
inline constexpr const char* kHelpArt = "help.ans";
inline constexpr const char* kCardsArt = "cards.ans";
inline constexpr const char* kAboutArt = "about.ans";

// HomeDir + "files/" + name.
std::string FilesPath(const char* name);

// Left column of each card slot and its hold plate, 1-based: [1] to [5].
// Fixed for the whole run, so it is set here once.
extern const uint8_t CardColumn[6];

enum {
  kCardTop = 12,  // top row of the cards
  kPlateTop = 9,  // top row of the hold plates
  kButtonColumn = 29,
  kButtonTop = 21,
};

void DrawCardFace(int x, int y, int rank, int suit);
void DrawCardBack(int x, int y);
void DrawCardEdge(int x, int y);
void DrawHoldPlate(int x, int y);
void DrawHoldPlateLit(int x, int y);
void DrawHoldPlates();
void DrawDrawButton(int x, int y);
void DrawDrawButtonLit(int x, int y);
void DrawTable();
void FlipInBacks();
void ClearBanner();

// What the score panel shows of the game in progress.
struct TScorePanel {
  int32_t Score;       // drawn as five digits and "$"
  uint8_t HandsLeft;   // Arcade and Ten
  int32_t NextTarget;  // Arcade: the score of the next picture
  uint8_t Mode;        // kModeArcade, kModeFree or kModeTen
};

void DrawScorePanel(const TScorePanel& panel);
void ShowHandBanner(int x, const std::string& text);
// The name, board, date and cash of record and the time left in the call
// (secondsLeft, -1 for no limit) over a cleared screen, until a key; then
// the screen as it was.
void ShowStatus(const TScoreRecord& record, int32_t secondsLeft);
