/*
 * Holds the current attribute and the colour digit table; ApplySgrParameter works only on the
 * value passed in and leaves TextAttribute to its caller.
 */
#include "term/colour.h"

uint8_t TextAttribute = 7;

const char AnsiColourDigits[9] = "04261537";

uint8_t ApplySgrParameter(uint8_t attr, int32_t p)
{
  if (p == 0)
    return 7;
  if (p == 1)
    return attr | 0x08;
  if (p == 5)
    return attr | 0x80;
  // 0x1E becomes 0x61: foreground 6 moves up, background 1 comes down.
  if (p == 7)
    return static_cast<uint8_t>((attr & 0x80) | ((attr & 0x07) << 4) | ((attr >> 4) & 0x07));
  if (p >= 30 && p <= 37)
    return static_cast<uint8_t>((attr & 0xF8) | PcColourOf(p - 30));
  if (p >= 40 && p <= 47)
    return static_cast<uint8_t>((attr & 0x0F) | (PcColourOf(p - 40) << 4));
  return attr;
}
