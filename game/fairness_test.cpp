// The deal as callers get it, from the ChaCha20 stream: every card as
// likely in every slot, and the draw's chances those of a fair deck (a
// held pair improves 28.7 % of the time, a four-card flush fills 9/47).
#include "game/cards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/random.h"

namespace {

constexpr int kHands = 40000;

int CardIndex(const Card& c)
{
  return (c.Suit - 1) * 13 + (c.Rank - 2);
}

// How many cards of the hand share each rank, largest first.
std::vector<int> RankGroups()
{
  int count[15] = {};
  for (int slot = 1; slot <= 5; slot++)
    count[Hand[slot].Rank]++;
  std::vector<int> groups;
  for (int n : count)
    if (n > 0)
      groups.push_back(n);
  std::sort(groups.rbegin(), groups.rend());
  return groups;
}

// The suit four cards of the hand share, 0 for none.
int FourFlushSuit()
{
  for (int suit = 1; suit <= 4; suit++) {
    int n = 0;
    for (int slot = 1; slot <= 5; slot++)
      n += Hand[slot].Suit == suit;
    if (n == 4)
      return suit;
  }
  return 0;
}

double ChiSquared(const std::vector<int>& counts)
{
  double total = 0;
  for (int n : counts)
    total += n;
  double expected = total / static_cast<double>(counts.size()), chi = 0;
  for (int n : counts)
    chi += (n - expected) * (n - expected) / expected;
  return chi;
}

// The stream under one fixed key, so the figures are the same every run;
// every key of the system gives a stream like it.
TEST(Fairness, TheKeyedDealIsFair)
{
  uint8_t key[32];
  for (int i = 0; i < 32; i++)
    key[i] = static_cast<uint8_t>(i * 37 + 11);
  RandomizeWithKey(key);
  std::vector<std::vector<int>> bySlot(6, std::vector<int>(52));
  int pairs = 0, improved = 0, flushDraws = 0, filled = 0;
  for (int h = 0; h < kHands; h++) {
    BuildDeck();
    ShuffleDeck();
    DeckPos = 1;
    for (bool& held : Held)
      held = false;
    for (int slot = 1; slot <= 5; slot++) {
      DealCard(slot);
      bySlot[slot][CardIndex(Hand[slot])]++;
    }
    std::vector<int> groups = RankGroups();
    int suit = FourFlushSuit();
    if (groups == std::vector<int>{2, 1, 1, 1}) {
      // Hold the pair, draw three.
      int pairRank = 0;
      for (int i = 1; i <= 5; i++)
        for (int j = i + 1; j <= 5; j++)
          if (Hand[i].Rank == Hand[j].Rank)
            pairRank = Hand[i].Rank;
      for (int slot = 1; slot <= 5; slot++)
        Held[slot] = Hand[slot].Rank == pairRank;
      for (int slot = 1; slot <= 5; slot++)
        if (!Held[slot])
          DealCard(slot);
      pairs++;
      improved += RankGroups() != std::vector<int>{2, 1, 1, 1};
    } else if (suit != 0) {
      // Hold the four of a suit, draw one.
      for (int slot = 1; slot <= 5; slot++)
        Held[slot] = Hand[slot].Suit == suit;
      for (int slot = 1; slot <= 5; slot++)
        if (!Held[slot])
          DealCard(slot);
      flushDraws++;
      filled += IsFlush();
    }
  }
  // 51 degrees of freedom: 90.6 is the 0.1 % bound.
  for (int slot = 1; slot <= 5; slot++)
    EXPECT_LT(ChiSquared(bySlot[slot]), 90.6) << "slot " << slot;
  // Within four standard deviations of the fair chances.
  auto within = [](int hits, int tries, double p) {
    double sd = std::sqrt(p * (1 - p) / tries);
    return std::fabs(static_cast<double>(hits) / tries - p) < 4 * sd;
  };
  ASSERT_GT(pairs, 15000);
  ASSERT_GT(flushDraws, 1000);
  EXPECT_TRUE(within(improved, pairs, 0.2871)) << improved << " of " << pairs;
  EXPECT_TRUE(within(filled, flushDraws, 9.0 / 47)) << filled << " of " << flushDraws;
}

}  // namespace
