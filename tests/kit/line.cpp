/*
 * Draws repeatable gaps from one generator, which LineStart seeds and LineGapMs advances.
 */
#include "tests/kit/line.h"

#include <algorithm>
#include <random>

static TLine Line;
static std::minstd_rand Gaps;

void LineStart(const TLine& line)
{
  Line = line;
  Gaps.seed(line.Seed);
}

int LineGapMs()
{
  if (Line.MaxGapMs <= 0)
    return 0;
  // Keeps the lower bound within 0 and MaxGapMs, as the distribution needs ordered bounds.
  int least = std::min(std::max(Line.MinGapMs, 0), Line.MaxGapMs);
  return std::uniform_int_distribution<int>(least, Line.MaxGapMs)(Gaps);
}
