#include "game/cards.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "base/random.h"

namespace {

// "10h" style names keep the tables readable: rank 2-9, T, J, Q, K, A and
// suit s, c, h, d.
Card Parse(const std::string& name)
{
  static const std::string ranks = "23456789TJQKA";
  static const std::string suits = "schd";
  return Card{static_cast<uint8_t>(suits.find(name[1]) + 1),
              static_cast<uint8_t>(ranks.find(name[0]) + 2)};
}

void SetHand(const std::array<const char*, 5>& names)
{
  for (int i = 0; i < 5; i++)
    Hand[i + 1] = Parse(names[i]);
}

void ClearHeld()
{
  for (bool& held : Held)
    held = false;
}

struct THandCase {
  std::array<const char*, 5> Cards;
  int32_t Payout;
};

TEST(ScoreHand, PaysTheFirstRowThatHolds)
{
  const THandCase cases[] = {
      {{"2s", "4s", "6s", "8s", "Ts"}, 500},  // the unshuffled deal
      {{"2d", "3d", "4d", "5d", "Ad"}, 500},  // ace is high only: flush, no straight flush
      {{"Th", "Jh", "Qh", "Kh", "Ah"}, 5000},
      {{"Ah", "Kh", "Th", "Qh", "Jh"}, 5000},  // order as dealt does not matter
      {{"9c", "Tc", "Jc", "Qc", "Kc"}, 2000},
      {{"2s", "3s", "4s", "5s", "6s"}, 2000},
      {{"Ts", "Jh", "Qc", "Kd", "Ah"}, 300},
      {{"2s", "3h", "4c", "5d", "6h"}, 300},
      {{"Ah", "2s", "3c", "4d", "5h"}, 0},  // no wheel
      {{"Qs", "Qh", "7c", "4d", "2h"}, 50},
      {{"Ts", "Th", "7c", "4d", "2h"}, 0},
      {{"As", "Kh", "Qc", "Jd", "9h"}, 0},
      {{"Js", "Jh", "5c", "5d", "2h"}, 100},
      {{"3s", "3h", "3c", "Jd", "Jh"}, 700},
      {{"Js", "Jh", "3c", "3d", "3h"}, 700},
      {{"Ks", "Kh", "Kc", "Kd", "5h"}, 1000},
      {{"2s", "Ah", "Ac", "Ad", "As"}, 1000},
      {{"8s", "8h", "8c", "Kd", "2h"}, 200},
      {{"2s", "8h", "8c", "8d", "Kh"}, 200},
      {{"2s", "3h", "8c", "8d", "8h"}, 200},
      {{"As", "Ah", "2c", "3d", "4h"}, 50},
  };
  for (const THandCase& c : cases) {
    SetHand(c.Cards);
    EXPECT_EQ(ScoreHand(), c.Payout) << c.Cards[0] << " " << c.Cards[1] << " " << c.Cards[2] << " "
                                     << c.Cards[3] << " " << c.Cards[4];
  }
}

TEST(ScoreHand, LeavesTheHandSortedWithTiesInDealtOrder)
{
  SetHand({"Kh", "2s", "Kc", "9d", "2d"});
  EXPECT_EQ(ScoreHand(), 100);
  const char* sorted[] = {"2s", "2d", "9d", "Kh", "Kc"};
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(Hand[i + 1].Rank, Parse(sorted[i]).Rank) << i;
    EXPECT_EQ(Hand[i + 1].Suit, Parse(sorted[i]).Suit) << i;
  }
}

TEST(PayRowOf, GivesTheBannerOfEachPayout)
{
  EXPECT_STREQ(PayRowOf(5000).Banner, "Royal Flush!");
  EXPECT_EQ(PayRowOf(5000).BannerColumn, 4);
  EXPECT_STREQ(PayRowOf(50).Banner, "Jacks Or Better");
  EXPECT_STREQ(PayRowOf(0).Banner, "You Loose!");
  EXPECT_EQ(PayRowOf(0).BannerColumn, 19);
}

int64_t Choose(int n, int k)
{
  int64_t r = 1;
  for (int i = 1; i <= k; i++)
    r = r * (n - k + i) / i;
  return r;
}

// Every five-card hand, counted by the row that pays it, against the counts
// that follow from the rules by combinatorics (ace high only, no wheel).
TEST(ScoreHand, ClassifiesEveryHandOfTheDeck)
{
  const int64_t sequences = 9;  // straights from 2-6 up to 10-A
  const int64_t royal = 4;
  const int64_t straightFlush = (sequences - 1) * 4;
  const int64_t four = 13 * 48;
  const int64_t fullHouse = 13 * Choose(4, 3) * 12 * Choose(4, 2);
  const int64_t flush = 4 * Choose(13, 5) - sequences * 4;
  const int64_t straight = sequences * (1024 - 4);
  const int64_t three = 13 * Choose(4, 3) * Choose(12, 2) * 16;
  const int64_t twoPairs = Choose(13, 2) * 36 * 11 * 4;
  const int64_t jacks = 4 * Choose(4, 2) * Choose(12, 3) * 64;
  const int64_t all = Choose(52, 5);
  const int64_t expected[kPayRows] = {
      royal,
      straightFlush,
      four,
      fullHouse,
      flush,
      straight,
      three,
      twoPairs,
      jacks,
      all - royal - straightFlush - four - fullHouse - flush - straight - three - twoPairs - jacks};

  Card cards[52];
  for (int i = 0; i < 52; i++)
    cards[i] = Card{static_cast<uint8_t>(i / 13 + 1), static_cast<uint8_t>(i % 13 + 2)};
  int64_t counts[kPayRows] = {};
  for (int a = 0; a < 52; a++)
    for (int b = a + 1; b < 52; b++)
      for (int c = b + 1; c < 52; c++)
        for (int d = c + 1; d < 52; d++)
          for (int e = d + 1; e < 52; e++) {
            Hand[1] = cards[a];
            Hand[2] = cards[b];
            Hand[3] = cards[c];
            Hand[4] = cards[d];
            Hand[5] = cards[e];
            int32_t payout = ScoreHand();
            counts[&PayRowOf(payout) - PayTable]++;
          }
  for (int row = 0; row < kPayRows; row++)
    EXPECT_EQ(counts[row], expected[row]) << PayTable[row].Banner;
  EXPECT_EQ(all, 2598960);
}

TEST(BuildDeck, FillsSuitBySuitFromTwoToAce)
{
  BuildDeck();
  EXPECT_EQ(Deck[1].Suit, kSuitSpades);
  EXPECT_EQ(Deck[1].Rank, 2);
  EXPECT_EQ(Deck[13].Rank, 14);
  EXPECT_EQ(Deck[14].Suit, kSuitClubs);
  EXPECT_EQ(Deck[14].Rank, 2);
  EXPECT_EQ(Deck[52].Suit, kSuitDiamonds);
  EXPECT_EQ(Deck[52].Rank, 14);
}

TEST(ShuffleDeck, KeepsEveryCardOnceAndFollowsTheSeed)
{
  Randomize(7);
  BuildDeck();
  ShuffleDeck();
  bool seen[5][15] = {};
  int moved = 0;
  for (int i = 1; i <= 52; i++) {
    EXPECT_FALSE(seen[Deck[i].Suit][Deck[i].Rank]);
    seen[Deck[i].Suit][Deck[i].Rank] = true;
    moved += Deck[i].Suit != (i - 1) / 13 + 1 || Deck[i].Rank != (i - 1) % 13 + 2;
  }
  EXPECT_GT(moved, 40);

  Card first[53];
  std::copy(Deck, Deck + 53, first);
  Randomize(7);
  BuildDeck();
  ShuffleDeck();
  for (int i = 1; i <= 52; i++)
    EXPECT_TRUE(Deck[i].Suit == first[i].Suit && Deck[i].Rank == first[i].Rank) << i;
}

// The same seed deals the same hand on every build: this test runs
// natively, as x86-32 and under qemu on ARM against one expected hand.
TEST(DealCard, SeedDealsTheSameHandOnEveryBuild)
{
  Randomize(20240601);
  BuildDeck();
  ShuffleDeck();
  DeckPos = 1;
  ClearHeld();
  std::string dealt;
  for (int slot = 1; slot <= 5; slot++) {
    DealCard(slot);
    dealt += "23456789TJQKA"[Hand[slot].Rank - 2];
    dealt += "schd"[Hand[slot].Suit - 1];
    dealt += ' ';
  }
  EXPECT_EQ(dealt, "As 6c 2s 4c 8d ");
  EXPECT_EQ(int(DeckPos), 13);
}

TEST(DealCard, WalksForwardBySlotAndARandomStep)
{
  Randomize(99);
  BuildDeck();
  DeckPos = 1;
  ClearHeld();
  int last = 0;
  for (int slot = 1; slot <= 5; slot++) {
    int before = DeckPos;
    DealCard(slot);
    int pos = before + slot - 1;
    EXPECT_EQ(Hand[slot].Suit, Deck[pos].Suit);
    EXPECT_EQ(Hand[slot].Rank, Deck[pos].Rank);
    EXPECT_GE(DeckPos - before, 1);
    EXPECT_LE(DeckPos - before, 5);
    EXPECT_GT(pos, last);
    last = pos;
  }
}

TEST(DealCard, PassesOverAHeldCard)
{
  BuildDeck();
  ClearHeld();
  // Slot 5 holds the card that slot 1's deal would read next.
  DeckPos = 10;
  Hand[5] = Deck[10];
  Held[5] = true;
  DealCard(1);
  EXPECT_EQ(Hand[1].Rank, Deck[11].Rank);
  EXPECT_EQ(Hand[1].Suit, Deck[11].Suit);
  EXPECT_GE(DeckPos, 12);

  // Two held cards in a row are both passed over.
  DeckPos = 20;
  Hand[4] = Deck[21];
  Held[4] = true;
  Hand[5] = Deck[22];
  DealCard(2);
  EXPECT_EQ(Hand[2].Rank, Deck[23].Rank);
  EXPECT_EQ(Hand[2].Suit, Deck[23].Suit);

  // A card put in a slot and not held marks no position: only the deal does.
  ClearHeld();
  DeckPos = 30;
  Hand[5] = Deck[30];
  DealCard(1);
  EXPECT_EQ(Hand[1].Rank, Deck[30].Rank);
  EXPECT_EQ(Hand[1].Suit, Deck[30].Suit);
}

TEST(DealCard, PassesOverPositionsDealtFromThisDeck)
{
  BuildDeck();
  ClearHeld();
  // Slot 5 dealt from position 10 and thrown: slot 1's deal from there
  // takes the next position, and DeckPos moves with it.
  DeckPos = 6;
  DealCard(5);
  EXPECT_EQ(Hand[5].Rank, Deck[10].Rank);
  DeckPos = 10;
  DealCard(1);
  EXPECT_EQ(Hand[1].Rank, Deck[11].Rank);
  EXPECT_EQ(Hand[1].Suit, Deck[11].Suit);
  EXPECT_GE(DeckPos, 12);
  // A new deck has nothing dealt.
  BuildDeck();
  DeckPos = 10;
  DealCard(1);
  EXPECT_EQ(Hand[1].Rank, Deck[10].Rank);
  EXPECT_EQ(Hand[1].Suit, Deck[10].Suit);
}

TEST(DealCard, NeverReadsPastTheDeck)
{
  BuildDeck();
  ClearHeld();
  DeckPos = 50;
  Hand[1] = Deck[52];
  Held[1] = true;
  DealCard(5);
  EXPECT_EQ(Hand[5].Rank, Deck[51].Rank);
  EXPECT_EQ(Hand[5].Suit, Deck[51].Suit);
  BuildDeck();  // a new hand: position 51 is free again
  DeckPos = 250;
  DealCard(5);
  EXPECT_EQ(Hand[5].Rank, Deck[51].Rank);
}

// Deal, hold at random, draw: the hand never shows a card twice and the
// walk stays inside the deck, as in play.
TEST(DealCard, HandsOfPlayNeverRepeatACard)
{
  Randomize(4242);
  for (int round = 0; round < 3000; round++) {
    BuildDeck();
    ShuffleDeck();
    DeckPos = 1;
    ClearHeld();
    for (int slot = 1; slot <= 5; slot++)
      DealCard(slot);
    for (int slot = 1; slot <= 5; slot++)
      Held[slot] = Random(2) == 1;
    for (int slot = 1; slot <= 5; slot++)
      if (!Held[slot])
        DealCard(slot);
    EXPECT_LE(DeckPos, 52);
    for (int i = 1; i <= 5; i++)
      for (int j = i + 1; j <= 5; j++)
        ASSERT_FALSE(Hand[i].Suit == Hand[j].Suit && Hand[i].Rank == Hand[j].Rank)
            << "round " << round << " slots " << i << " " << j;
  }
}

// The door's own deal: seeded, shuffled, five cards, then a draw of every
// hold there is. None of the five cards dealt and their replacements is
// dealt twice, and the first five come as they always did.
TEST(DealCard, NoCardIsDealtTwiceInAHand)
{
  for (uint32_t seed = 1; seed <= 400; seed++)
    for (int mask = 0; mask < 32; mask++) {
      Randomize(seed);
      BuildDeck();
      ShuffleDeck();
      DeckPos = 1;
      ClearHeld();
      std::vector<Card> dealt;
      for (int slot = 1; slot <= 5; slot++) {
        int pos = DeckPos + slot - 1;
        DealCard(slot);
        ASSERT_TRUE(Hand[slot].Rank == Deck[pos].Rank && Hand[slot].Suit == Deck[pos].Suit);
        dealt.push_back(Hand[slot]);
      }
      for (int slot = 1; slot <= 5; slot++)
        Held[slot] = (mask >> (slot - 1)) & 1;
      for (int slot = 1; slot <= 5; slot++)
        if (!Held[slot]) {
          DealCard(slot);
          dealt.push_back(Hand[slot]);
        }
      for (size_t i = 0; i < dealt.size(); i++)
        for (size_t j = i + 1; j < dealt.size(); j++)
          ASSERT_FALSE(dealt[i].Suit == dealt[j].Suit && dealt[i].Rank == dealt[j].Rank)
              << "seed " << seed << " holds " << mask << " cards " << i << " " << j;
    }
}

}  // namespace
