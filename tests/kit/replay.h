// Whole games as the door plays them, replayed with the program's own card
// engine, random generator and reward rule: the door seeds once at start-up
// and draws random numbers only for the deal until a game is exported, so
// the same seed and the same holds give the same cards and the same score.
// A hold is a mask, bit i - 1 for slot i.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/cards.h"

struct TGameState {
  int32_t Score = 0;
  int HandsLeft = 0;
  int32_t ImageLevel = 0;
  int32_t LastPayout = 0;
  int Rewards = 0;  // pictures given by the last draw
  bool Over = false;
  Card Cards[6] = {};  // the hand waiting for the next draw, as dealt
};

// mode: kModeArcade, kModeFree or kModeTen; masks: the holds of each draw
// so far.
TGameState ReplayGame(uint32_t seed, int mode, const std::vector<int>& masks);
// What the next draw pays with each of the 32 holds.
std::vector<int32_t> PayoutsOfHolds(uint32_t seed, int mode, std::vector<int> masks);
// The hold that pays the most (-1 as want: the most), or the first that
// pays exactly want; -1 when none does.
int HoldPaying(uint32_t seed, int mode, const std::vector<int>& masks, int32_t want);
// The first seed from `from` whose first Arcade hand can be drawn to a
// payout from lo to hi; the hold that does it in *mask (-1: none found).
uint32_t SeedWithFirstWin(int32_t lo, int32_t hi, int* mask, uint32_t from = 1);

// The keys that hold the slots of mask in a fresh hand (cursor on slot
// 1); the cursor ends on slot 5.
std::string HoldKeys(int mask);
// One draw: the holds, down to the draw button, draw.
std::string DrawKeys(int mask);
