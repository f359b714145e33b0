// The game loop: one game of draw poker in the mode chosen from the menu,
// from the first deal to the recording of the result. On the game's line
// below the menu: the menu (and start-up, for the record) call it; it
// draws through the table and the top scorers and deals through the cards.
// It owns the game's state and fills CurrentScore.
#pragma once

#include <cstdint>

#include "game/modes.h"

enum { kQuitMark = 255 };  // HandsLeft after the player quit

extern uint8_t GameMode;    // set by the menu before PlayGame
extern int32_t Score;       // points won in this game
extern uint8_t HandsLeft;   // losing hands the player may still have
extern int32_t ImageLevel;  // 500-point steps already rewarded
extern int Selected;        // card slot under the cursor, 1 to 5
extern bool OnDrawButton;   // the cursor is on the draw button

void PlayGame();
void StartHand();
void DealHand();
void DrawAndScore();
bool IsGameOver();
void ShowHolds();
// The record of a new game in CurrentScore: no cash, today, the player,
// this board, Arcade. Start-up calls it once, PlayGame at every game.
void ResetCurrentScore();
// The score at which the next picture is given: (ImageLevel + 1) x 500.
int32_t NextImageTarget();
// The same for any level: the score that gives picture level + 1.
int32_t ImageTarget(int32_t level);
// The hands left after one picture: three more, short of the quit mark.
uint8_t HandsAfterImage(uint8_t handsLeft);
// The rest of the game's rules as pure functions, for the loop here and for
// tests that predict a game: the hands a mode starts with, the score and
// hands after a draw that paid payout, and whether the game is over.
uint8_t StartingHands(uint8_t mode);
int32_t ScoreAfterDraw(int32_t score, int32_t payout);
uint8_t HandsAfterDraw(uint8_t handsLeft, int32_t payout, uint8_t mode);
bool GameOverWith(uint8_t handsLeft, uint8_t mode);
