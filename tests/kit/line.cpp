#include "tests/kit/line.h"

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
  return std::uniform_int_distribution<int>(0, Line.MaxGapMs)(Gaps);
}
