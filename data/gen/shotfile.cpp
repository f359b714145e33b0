#include "data/gen/shotfile.h"

#include "term/console.h"

std::string ScreenToAns(const std::function<void(int x, int y, uint8_t& ch, uint8_t& attr)>& cellAt)
{
  std::string out;
  int current = -1;
  for (int y = 1; y <= 25; y++) {
    // ansilove wraps after column 80 by itself, so each row is placed.
    out += "\x1b[" + std::to_string(y) + ";1H";
    for (int x = 1; x <= 80; x++) {
      uint8_t ch = ' ', attr = 7;
      cellAt(x, y, ch, attr);
      if (ch < 32 || ch == 127)
        ch = '?';  // control bytes would move ansilove's cursor
      if (attr != current) {
        out += "\x1b[0;";
        if (attr & 8)
          out += "1;";
        if (attr & 0x80)
          out += "5;";
        out += '3';
        out += AnsiColourDigits[attr & 7];
        out += ";4";
        out += AnsiColourDigits[(attr >> 4) & 7];
        out += 'm';
        current = attr;
      }
      out += char(ch);
    }
  }
  return out + "\x1b[0m";
}
