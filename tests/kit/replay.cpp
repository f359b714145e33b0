/*
 * Plays a game without a terminal: it seeds the generator, then for each mask holds, redraws,
 * scores and applies the reward rule. The searches build on that by replaying from the seed for
 * each hold they try, so no state carries over between tries. The hand, deck and holds are the
 * card engine's globals, and each replay overwrites them. The key builders turn a mask into the
 * input for the same draw.
 */
#include "tests/kit/replay.h"

#include "base/random.h"
#include "game/play.h"
#include "term/testing/keybytes.h"

static void DealNewHand()
{
  BuildDeck();
  DeckPos = 1;
  ShuffleDeck();
  ClearHolds();
  for (int slot = 1; slot <= 5; slot++)
    DealCard(slot);
}

TGameState ReplayGame(uint32_t seed, int mode, const std::vector<int>& masks)
{
  Randomize(seed);
  TGameState g;
  g.HandsLeft = StartingHands(static_cast<uint8_t>(mode));
  DealNewHand();
  for (int mask : masks) {
    // Bit 0 is slot 1: mask 5 (binary 00101) holds slots 1 and 3, and slots 2, 4 and 5 get new
    // cards.
    for (int i = 1; i <= 5; i++)
      Held[i] = (mask >> (i - 1)) & 1;
    for (int slot = 1; slot <= 5; slot++)
      if (!Held[slot])
        DealCard(slot);
    g.LastPayout = ScoreHand();
    g.Score = ScoreAfterDraw(g.Score, g.LastPayout);
    g.HandsLeft =
        HandsAfterDraw(static_cast<uint8_t>(g.HandsLeft), g.LastPayout, static_cast<uint8_t>(mode));
    g.Rewards = 0;
    // A loop, as one payout can pass several image targets; each pass moves on to the next level's
    // target.
    while (g.Score > 0 && g.Score >= ImageTarget(g.ImageLevel)) {
      g.HandsLeft = HandsAfterImage(static_cast<uint8_t>(g.HandsLeft));
      g.ImageLevel++;
      g.Rewards++;
    }
    // With no hands left nothing is dealt, and Cards shows the last hand as drawn.
    if (g.HandsLeft > 0)
      DealNewHand();
    g.Over = GameOverWith(static_cast<uint8_t>(g.HandsLeft), static_cast<uint8_t>(mode));
  }
  for (int i = 1; i <= 5; i++)
    g.Cards[i] = Hand[i];
  return g;
}

std::vector<int32_t> PayoutsOfHolds(uint32_t seed, int mode, std::vector<int> masks)
{
  std::vector<int32_t> pay(32);
  // A place for the draw being tried; the loop overwrites it with each hold.
  masks.push_back(0);
  for (int m = 0; m < 32; m++) {
    masks.back() = m;
    pay[m] = ReplayGame(seed, mode, masks).LastPayout;
  }
  return pay;
}

int HoldPaying(uint32_t seed, int mode, const std::vector<int>& masks, int32_t want)
{
  std::vector<int32_t> pay = PayoutsOfHolds(seed, mode, masks);
  int best = -1;
  for (int m = 0; m < 32; m++) {
    if (want >= 0 && pay[m] == want)
      return m;
    // The strict comparison keeps the lowest mask among equal payouts.
    if (want < 0 && (best < 0 || pay[m] > pay[best]))
      best = m;
  }
  return best;
}

uint32_t SeedWithFirstWin(int32_t lo, int32_t hi, int* mask, uint32_t from)
{
  for (uint32_t seed = from; seed < from + 5000; seed++) {
    std::vector<int32_t> pay = PayoutsOfHolds(seed, kModeArcade, {});
    for (int m = 0; m < 32; m++)
      if (pay[m] >= lo && pay[m] <= hi) {
        *mask = m;
        return seed;
      }
  }
  *mask = -1;
  return 0;
}

std::string HoldKeys(int mask)
{
  std::string keys;
  for (int slot = 1; slot <= 5; slot++) {
    // Mask 5 gives space, right, right, space, right, right.
    if ((mask >> (slot - 1)) & 1)
      keys += " ";
    if (slot < 5)
      keys += kRight;
  }
  return keys;
}

std::string DrawKeys(int mask)
{
  return HoldKeys(mask) + kDown + " ";
}
