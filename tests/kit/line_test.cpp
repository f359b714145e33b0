#include "tests/kit/line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> GapsOf(uint32_t seed, int count)
{
  LineStart(TLine{true, seed, 80});
  std::vector<int> gaps;
  for (int i = 0; i < count; i++)
    gaps.push_back(LineGapMs());
  return gaps;
}

// The gaps stay in 0-80 ms and reach both ends of it: gaps past a key
// decoder's short waits and gaps with none, the same on every run of a
// seed.
TEST(Line, GapsSpanTheRangeAndRepeatPerSeed)
{
  std::vector<int> gaps = GapsOf(7, 300);
  int shortOnes = 0, longOnes = 0;
  for (int g : gaps) {
    ASSERT_GE(g, 0);
    ASSERT_LE(g, 80);
    shortOnes += g <= 5;
    longOnes += g >= 60;
  }
  EXPECT_GT(shortOnes, 0);
  EXPECT_GT(longOnes, 0);
  EXPECT_EQ(GapsOf(7, 300), gaps);
  EXPECT_NE(GapsOf(8, 300), gaps);
}

}  // namespace
