#include "base/random.h"

// xorshift32 state; never 0. The fixed start value stands for a program
// that has not been seeded yet.
static uint32_t RandomState = 0x2545F491u;

void Randomize(uint32_t seed)
{
  RandomState = seed ^ 0x9E3779B9u;
  if (RandomState == 0)
    RandomState = 0x2545F491u;
}

static uint32_t NextRandom()
{
  uint32_t x = RandomState;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  RandomState = x;
  return x;
}

uint32_t Random(uint32_t n)
{
  if (n == 0)
    return 0;
  // Rejection keeps every value equally likely.
  uint32_t limit = UINT32_MAX - UINT32_MAX % n;
  uint32_t x;
  do
    x = NextRandom();
  while (x >= limit);
  return x % n;
}
