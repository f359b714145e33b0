// The poker engine: cards, the deck, the deal, the holds and the pay
// table. The foot of the game's line: play deals and scores through it and
// the table reads Hand and Held to draw; it calls nothing in game/. No
// screen code here.
#pragma once

#include <cstdint>

struct Card {
  uint8_t Suit;  // 1 spades, 2 clubs, 3 hearts, 4 diamonds
  uint8_t Rank;  // 2 to 10, 11 jack, 12 queen, 13 king, 14 ace
};

enum { kSuitSpades = 1, kSuitClubs = 2, kSuitHearts = 3, kSuitDiamonds = 4 };

// One row of the pay table. Rows are tried in order; the first whose test
// holds pays. The banner text and its column belong to the result display.
struct TPayRow {
  int32_t Payout;
  const char* Banner;
  uint8_t BannerColumn;
};

enum { kPayRows = 10 };
extern const TPayRow PayTable[kPayRows];

extern Card Deck[53];  // 1-based: Deck[1] to Deck[52]
extern Card Hand[6];   // 1-based: Hand[1] to Hand[5]
extern uint8_t DeckPos;
// The slots the player keeps at the draw. DealCard passes over a held card,
// and over every deck position dealt since BuildDeck, so that no card is
// dealt twice in a hand.
extern bool Held[6];  // 1-based: Held[1] to Held[5]

// No slot held: at start-up, before every deal of a new hand and when a
// game ends.
void ClearHolds();

void BuildDeck();
void ShuffleDeck();
void DealCard(int slot);
void SortHand();
int32_t ScoreHand();
// The pay-table row of a payout (the last row, "You Loose!", for 0).
const TPayRow& PayRowOf(int32_t payout);

bool IsRoyalFlush();
bool IsFourOfAKind();
bool IsFullHouse();
bool IsFlush();
bool IsStraight();
bool IsThreeOfAKind();
bool IsTwoPairs();
bool IsJacksOrBetter();
