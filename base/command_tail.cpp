// The end of a command's standard error made fit for the sysop's log.
#include "base/command.h"

#include <cstdint>

#include "base/log.h"

// Length of the escape sequence that starts at text[i] (an ESC), as a
// terminal would take it: CSI with its parameters and final byte, a string
// (OSC, DCS, SOS, PM, APC) up to its terminator or the line's end, or ESC
// with intermediates and a final byte. 1 for an ESC that starts none.
static size_t EscapeLength(const std::string& text, size_t i)
{
  size_t n = text.size(), at = i + 1;
  if (at >= n)
    return 1;
  unsigned char c = text[at];
  if (c == '[') {
    at++;
    while (at < n && text[at] >= 0x20 && text[at] <= 0x3F)
      at++;
    if (at < n && text[at] >= 0x40 && text[at] <= 0x7E)
      at++;
    return at - i;
  }
  if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
    // An unended string is cut at the line's end, so the lines after it
    // still reach the log.
    for (at++; at < n; at++) {
      if (text[at] == '\a')
        return at + 1 - i;
      if (text[at] == '\x1b' && at + 1 < n && text[at + 1] == '\\')
        return at + 2 - i;
      if (text[at] == '\n' || text[at] == '\r')
        break;
    }
    return at - i;
  }
  while (at < n && text[at] >= 0x20 && text[at] <= 0x2F)
    at++;
  if (at < n && text[at] >= 0x30 && text[at] <= 0x7E)
    return at + 1 - i;
  return 1;
}

static std::string Trimmed(const std::string& text)
{
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos)
    return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string CommandErrorTail(const std::string& raw)
{
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < raw.size();) {
    unsigned char b = raw[i];
    if (b == 0x1b) {
      i += EscapeLength(raw, i);
      continue;
    }
    i++;
    if (b == '\n' || b == '\r' || b == '\v' || b == '\f')
      lines.emplace_back();
    else if (b == '\t')
      lines.back() += ' ';
    else if (b >= 0x20 && b != 0x7f)
      lines.back() += static_cast<char>(b);
  }
  std::string joined;
  for (const std::string& line : lines) {
    std::string shown = Trimmed(LogText(line));
    if (shown.empty())
      continue;
    if (!joined.empty())
      joined += " | ";
    joined += shown;
  }
  // Characters counted by their first bytes; the cut keeps whole ones.
  size_t chars = 0;
  for (char ch : joined)
    chars += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  if (chars <= kCommandErrorChars)
    return joined;
  size_t drop = chars - (kCommandErrorChars - 3), at = 0;
  for (size_t seen = 0; at < joined.size(); at++) {
    if ((static_cast<unsigned char>(joined[at]) & 0xC0) != 0x80 && seen++ == drop)
      break;
  }
  return "..." + joined.substr(at);
}
