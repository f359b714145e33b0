// A caller's line as the internet delivers keys: every byte on its own,
// after a gap of MinGapMs to MaxGapMs milliseconds drawn from a seeded generator,
// so a run on the same seed has the same gaps. The pty runner sends keys
// through it when TPtyOptions::Line is on, reading the program's output
// during the gaps.
#pragma once

#include <cstdint>

struct TLine {
  bool On = false;
  uint32_t Seed = 1;
  int MaxGapMs = 80;
  int MinGapMs = 0;  // as MaxGapMs: every gap that long
};

// Starts the line's sequence of gaps again.
void LineStart(const TLine& line);
// The gap before the next byte, in milliseconds.
int LineGapMs();
