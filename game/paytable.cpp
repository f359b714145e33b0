#include "game/cards.h"

// The one definition of what each hand pays; the help art is made from it too.
const TPayRow PayTable[kPayRows] = {
    {5000, "Royal Flush!", 4},    {2000, "Straight FLush", 4}, {1000, "Four Of a Kind", 14},
    {700, "Full House", 22},      {500, "Flush", 30},          {300, "Straight", 22},
    {200, "Three Of a Kind", 10}, {100, "Two Pairs", 23},      {50, "Jacks Or Better", 10},
    {0, "You Loose!", 19},
};

const TPayRow& PayRowOf(int32_t payout)
{
  for (const TPayRow& row : PayTable)
    if (row.Payout == payout)
      return row;
  return PayTable[kPayRows - 1];
}
