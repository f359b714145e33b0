// The attribute text is written in, and the one reader of the colour
// parameters (SGR) that the console's parser and the art renderer share.
#pragma once

#include <cstdint>

// Foreground bits 0-3, background 4-6, blink bit 7, PC colour order. 7 at
// start.
extern uint8_t TextAttribute;

// The ANSI colour digit of PC colour n (0-7) is AnsiColourDigits[n]. The
// order is its own inverse, so the same string maps an ANSI colour number
// back to the PC colour.
extern const char AnsiColourDigits[9];
inline uint8_t PcColourOf(int ansi)
{
  return static_cast<uint8_t>(AnsiColourDigits[ansi & 7] - '0');
}

// attr after one SGR parameter p: 0 gives 7; 1 sets bright (bit 3); 5 sets
// blink (bit 7); 7 is reverse video: bright cleared, the foreground's
// colour and the background swapped, blink kept; 30-37 set the
// foreground's colour, bright and the rest kept; 40-47 set the background
// and clear blink, the foreground kept. Any other p leaves attr as it is.
// A background clears blink because the art is drawn to that rule; the
// program's own text follows the same one, so a colour reads alike on
// every path.
uint8_t ApplySgrParameter(uint8_t attr, int32_t p);
