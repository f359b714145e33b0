#include "game/cards.h"

#include "base/random.h"

Card Deck[53];
Card Hand[6];
bool Held[6];
uint8_t DeckPos = 1;

// The deck positions dealt from this deck, held or thrown since: a card
// thrown away at the draw must not come back in the same hand.
static bool Dealt[53];

enum { kDeckSize = 52 };

// A random number from 1 to n.
static int RandomFrom1(int n)
{
  return static_cast<int>(Random(static_cast<uint32_t>(n))) + 1;
}

void ClearHolds()
{
  for (int slot = 1; slot <= 5; slot++)
    Held[slot] = false;
}

void BuildDeck()
{
  for (bool& dealt : Dealt)
    dealt = false;
  int n = 1;
  for (uint8_t suit = 1; suit <= 4; suit++)
    for (uint8_t rank = 2; rank <= 14; rank++)
      Deck[n++] = Card{suit, rank};
}

void ShuffleDeck()
{
  for (int i = 0; i < 200; i++) {
    int a = RandomFrom1(kDeckSize);
    int b = RandomFrom1(kDeckSize);  // drawn after a: the order fixes the deal of a seed
    Card swap = Deck[a];
    Deck[a] = Deck[b];
    Deck[b] = swap;
  }
}

static bool SameCard(const Card& a, const Card& b)
{
  return a.Suit == b.Suit && a.Rank == b.Rank;
}

// True when the card at deck position pos is held in a slot other than slot.
static bool HeldElsewhere(int pos, int slot)
{
  for (int i = 1; i <= 5; i++)
    if (i != slot && Held[i] && SameCard(Deck[pos], Hand[i]))
      return true;
  return false;
}

// A position the deal must pass over: dealt already from this deck, or
// holding a card another slot keeps.
static bool Taken(int pos, int slot)
{
  return Dealt[pos] || HeldElsewhere(pos, slot);
}

void DealCard(int slot)
{
  int pos = DeckPos + slot - 1;
  // The draw's walk can come back to positions the first deal took; pass
  // over them so no card is dealt twice in a hand. Every position passed
  // moves DeckPos too, keeping the walk forward.
  while (pos <= kDeckSize && Taken(pos, slot)) {
    pos++;
    DeckPos++;
  }
  // The walk can run past the deck only by passing over many positions;
  // a deal must still come from the deck: take the last free position.
  if (pos > kDeckSize) {
    pos = kDeckSize;
    while (pos > 1 && Taken(pos, slot))
      pos--;
  }
  Hand[slot] = Deck[pos];
  Dealt[pos] = true;
  DeckPos = static_cast<uint8_t>(DeckPos + RandomFrom1(5));
}

void SortHand()
{
  for (int pass = 0; pass < 5; pass++)
    for (int j = 2; j <= 5; j++)
      if (Hand[j - 1].Rank > Hand[j].Rank) {
        Card swap = Hand[j - 1];
        Hand[j - 1] = Hand[j];
        Hand[j] = swap;
      }
}

static int R(int i)
{
  return Hand[i].Rank;
}

bool IsFlush()
{
  for (int i = 2; i <= 5; i++)
    if (Hand[i].Suit != Hand[1].Suit)
      return false;
  return true;
}

// Ace is high only: 2-3-4-5-A sorts to 2,3,4,5,14 and is no straight.
bool IsStraight()
{
  for (int i = 1; i <= 4; i++)
    if (R(i + 1) != R(i) + 1)
      return false;
  return true;
}

// Five different cards of one suit whose lowest is a ten can only be 10-A.
bool IsRoyalFlush()
{
  return IsFlush() && R(1) == 10;
}

bool IsFourOfAKind()
{
  return (R(1) == R(2) && R(2) == R(3) && R(3) == R(4)) ||
         (R(2) == R(3) && R(3) == R(4) && R(4) == R(5));
}

bool IsFullHouse()
{
  return (R(1) == R(2) && R(3) == R(4) && R(4) == R(5)) ||
         (R(1) == R(2) && R(2) == R(3) && R(4) == R(5));
}

bool IsThreeOfAKind()
{
  return (R(1) == R(2) && R(2) == R(3)) || (R(2) == R(3) && R(3) == R(4)) ||
         (R(3) == R(4) && R(4) == R(5));
}

bool IsTwoPairs()
{
  return (R(1) == R(2) && R(3) == R(4)) || (R(2) == R(3) && R(4) == R(5)) ||
         (R(1) == R(2) && R(4) == R(5));
}

bool IsJacksOrBetter()
{
  for (int i = 1; i <= 4; i++)
    if (R(i) == R(i + 1) && R(i) >= 11)
      return true;
  return false;
}

// The pay table's rows in order; the weaker tests also hold for stronger
// hands, so the order is what ranks them.
int32_t ScoreHand()
{
  SortHand();
  if (IsRoyalFlush())
    return PayTable[0].Payout;
  if (IsFlush() && IsStraight())
    return PayTable[1].Payout;
  if (IsFourOfAKind())
    return PayTable[2].Payout;
  if (IsFullHouse())
    return PayTable[3].Payout;
  if (IsFlush())
    return PayTable[4].Payout;
  if (IsStraight())
    return PayTable[5].Payout;
  if (IsThreeOfAKind())
    return PayTable[6].Payout;
  if (IsTwoPairs())
    return PayTable[7].Payout;
  if (IsJacksOrBetter())
    return PayTable[8].Payout;
  return PayTable[9].Payout;
}
