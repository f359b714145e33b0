// The words and numbers of a picture script's lines, and its errors.
#include "data/gen/scene_script.h"

#include <cstdlib>
#include <sstream>

// Splits script lines into words and turns the words into numbers, colours and paints. The
// converters write through a reference and return a bool, so callers chain them with && and stop
// at the first bad word, whose message stays in the shared TScript. A colour's place in this table
// is its number.
static const char* const kColourNames[16] = {
    "black",    "blue",         "green",    "cyan",      "red",        "magenta",
    "brown",    "grey",         "darkgrey", "lightblue", "lightgreen", "lightcyan",
    "lightred", "lightmagenta", "yellow",   "white",
};

// The constant false lets a caller report and leave in one statement.
bool Fail(TScript& s, const std::string& text)
{
  if (s.Error.empty())
    s.Error = s.Path + ":" + std::to_string(s.LineNo) + ": " + text;
  return false;
}

std::vector<std::string> Words(const std::string& line)
{
  std::istringstream in(line);
  std::vector<std::string> words;
  std::string word;
  while (in >> word)
    words.push_back(word);
  return words;
}

// The rest of a line after its first n words and the one blank after them.
std::string RestAfter(const std::string& line, int n)
{
  size_t i = 0;
  for (int w = 0; w < n; w++) {
    while (i < line.size() && line[i] == ' ')
      i++;
    while (i < line.size() && line[i] != ' ')
      i++;
  }
  // Only one blank is dropped, so further ones survive as indentation: "x 5   Hi" with n = 2 gives
  // "  Hi".
  if (i < line.size())
    i++;
  return i < line.size() ? line.substr(i) : "";
}

bool ToInt(TScript& s, const std::string& word, int& value)
{
  char* end = nullptr;
  long v = strtol(word.c_str(), &end, 10);
  // An empty word needs its own test, as strtol leaves end at the terminator there too; *end
  // catches "12x".
  if (word.empty() || *end != '\0')
    return Fail(s, "not a number: " + word);
  value = int(v);
  return true;
}

bool ToHex(TScript& s, const std::string& word, int& value)
{
  char* end = nullptr;
  long v = strtol(word.c_str(), &end, 16);
  // The 0x7F limit keeps bit 7, blink, clear; "1F" gives 31.
  if (word.empty() || *end != '\0' || v < 0 || v > 0x7F)
    return Fail(s, "not an attribute (hex, no blink): " + word);
  value = int(v);
  return true;
}

int ColourOf(const std::string& word)
{
  if (word == "-")
    return kTransparent;
  // Names go first, then numbers: "yellow" and "14" both give 14.
  for (int c = 0; c < 16; c++)
    if (word == kColourNames[c])
      return c;
  char* end = nullptr;
  long v = strtol(word.c_str(), &end, 10);
  if (!word.empty() && *end == '\0' && v >= 0 && v < 16)
    return int(v);
  return kBadColour;
}

bool ToColour(TScript& s, const std::string& word, int& colour)
{
  colour = ColourOf(word);
  // "-" is refused here, though ColourOf accepts it.
  if (colour == kBadColour || colour == kTransparent)
    return Fail(s, "not a colour: " + word);
  return true;
}

bool ToPaint(TScript& s, const std::string& word, TPaint& paint)
{
  size_t a = word.find(':');
  if (a == std::string::npos) {
    paint.Level = 0;
    // A plain colour fills both halves, so Second is never left unset.
    return ToColour(s, word, paint.First) && ToColour(s, word, paint.Second);
  }
  size_t b = word.find(':', a + 1);
  if (b == std::string::npos)
    return Fail(s, "a dithered paint is colour:colour:level: " + word);
  // In "yellow:brown:8" a is 6 and b is 12, giving 14, 6 and level 8.
  return ToColour(s, word.substr(0, a), paint.First) &&
         ToColour(s, word.substr(a + 1, b - a - 1), paint.Second) &&
         ToInt(s, word.substr(b + 1), paint.Level);
}

bool NeedWords(TScript& s, const std::vector<std::string>& w, size_t n)
{
  // n includes the command word itself.
  if (w.size() < n)
    return Fail(s, "too few arguments for " + w[0]);
  return true;
}

std::string WithVersion(const TScript& s, std::string text)
{
  size_t at;
  // 9 is the length of "{version}".
  while ((at = text.find("{version}")) != std::string::npos)
    text.replace(at, 9, s.Context->Version);
  return text;
}
