/*
 * Converts UTF-8 text to CP437 one character at a time, passing printable ASCII through and
 * looking up the rest in a table whose index plus 128 is the CP437 byte.
 */
#include "data/gen/cp437.h"

#include <cstring>

// CP437 bytes 128 to 255 as UTF-8, in order.
static const char* const kUpperHalf[128] = {
  "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
  "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
  "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
  "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
  "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
  "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
  "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
  "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\xC2\xA0",
};

// Length of the UTF-8 sequence that starts with byte b (1 for a stray byte).
static size_t SequenceLength(unsigned char b)
{
  if (b >= 0xF0)
    return 4;
  if (b >= 0xE0)
    return 3;
  if (b >= 0xC0)
    return 2;
  return 1;
}

std::string Utf8ToCp437(const std::string& text, std::string& bad)
{
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = text[i];
    // Control bytes and 127 fail this test and are not in the table either, so a line feed or tab
    // in the text is refused.
    if (b >= 32 && b < 127) {
      out += char(b);
      i++;
      continue;
    }
    size_t len = SequenceLength(b);
    // A sequence cut off by the end of the text comes out short, matches nothing and is reported
    // as bad.
    std::string seq = text.substr(i, len);
    int found = -1;
    for (int k = 0; k < 128 && found < 0; k++)
      if (seq == kUpperHalf[k])
        found = 128 + k;
    if (found < 0) {
      // Empty text also gives an empty result but leaves bad untouched, so callers should clear
      // bad first and test that.
      bad = seq;
      return "";
    }
    out += char(found);
    i += len;
  }
  return out;
}
