#include "data/gen/scene.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

#include "term/cp437.h"
#include "game/cards.h"

enum {
  kBlank = 32,
  kFullBlock = 219,
  kLowerHalf = 220,
  kUpperHalf = 223,
  kTransparent = -1,
  kBadColour = -2,
  kMiniCardWidth = 5,
};

static const char* const kColourNames[16] = {
  "black", "blue", "green", "cyan", "red", "magenta", "brown", "grey",
  "darkgrey", "lightblue", "lightgreen", "lightcyan", "lightred", "lightmagenta", "yellow", "white",
};

// Ordered dithering: a pixel takes the second colour when its cell of the
// matrix is below the level (0 to 16).
static const int kBayer[4][4] = {
  {0, 8, 2, 10},
  {12, 4, 14, 6},
  {3, 11, 1, 9},
  {15, 7, 13, 5},
};

// The state of one script being read.
struct TScript {
  const TArtContext* Context;
  TArtFile* Art;
  std::string Path;
  int LineNo;
  std::string Error;
  int Palette[256];
  uint8_t Attr;  // where pipe-coded text starts
  uint32_t Seed;
  struct TDrawing {
    std::string Name;
    std::vector<std::string> Rows;
  };
  std::vector<TDrawing> Drawings;
  int Depth;  // of includes
};

static bool Fail(TScript& s, const std::string& text)
{
  if (s.Error.empty())
    s.Error = s.Path + ":" + std::to_string(s.LineNo) + ": " + text;
  return false;
}

// ---- Words of a line -------------------------------------------------

static std::vector<std::string> Words(const std::string& line)
{
  std::istringstream in(line);
  std::vector<std::string> words;
  std::string word;
  while (in >> word)
    words.push_back(word);
  return words;
}

// The rest of a line after its first n words and the one blank after them.
static std::string RestAfter(const std::string& line, int n)
{
  size_t i = 0;
  for (int w = 0; w < n; w++) {
    while (i < line.size() && line[i] == ' ')
      i++;
    while (i < line.size() && line[i] != ' ')
      i++;
  }
  if (i < line.size())
    i++;
  return i < line.size() ? line.substr(i) : "";
}

static bool ToInt(TScript& s, const std::string& word, int& value)
{
  char* end = nullptr;
  long v = strtol(word.c_str(), &end, 10);
  if (word.empty() || *end != '\0')
    return Fail(s, "not a number: " + word);
  value = int(v);
  return true;
}

static bool ToHex(TScript& s, const std::string& word, int& value)
{
  char* end = nullptr;
  long v = strtol(word.c_str(), &end, 16);
  if (word.empty() || *end != '\0' || v < 0 || v > 0x7F)
    return Fail(s, "not an attribute (hex, no blink): " + word);
  value = int(v);
  return true;
}

static int ColourOf(const std::string& word)
{
  if (word == "-")
    return kTransparent;
  for (int c = 0; c < 16; c++)
    if (word == kColourNames[c])
      return c;
  char* end = nullptr;
  long v = strtol(word.c_str(), &end, 10);
  if (!word.empty() && *end == '\0' && v >= 0 && v < 16)
    return int(v);
  return kBadColour;
}

static bool ToColour(TScript& s, const std::string& word, int& colour)
{
  colour = ColourOf(word);
  if (colour == kBadColour || colour == kTransparent)
    return Fail(s, "not a colour: " + word);
  return true;
}

// A paint: one colour, or two dithered, "yellow:brown:8" (level 0-16 of
// the second).
struct TPaint {
  int First, Second, Level;
};

static bool ToPaint(TScript& s, const std::string& word, TPaint& paint)
{
  size_t a = word.find(':');
  if (a == std::string::npos) {
    paint.Level = 0;
    return ToColour(s, word, paint.First) && ToColour(s, word, paint.Second);
  }
  size_t b = word.find(':', a + 1);
  if (b == std::string::npos)
    return Fail(s, "a dithered paint is colour:colour:level: " + word);
  return ToColour(s, word.substr(0, a), paint.First) && ToColour(s, word.substr(a + 1, b - a - 1), paint.Second) &&
         ToInt(s, word.substr(b + 1), paint.Level);
}

static bool NeedWords(TScript& s, const std::vector<std::string>& w, size_t n)
{
  if (w.size() < n)
    return Fail(s, "too few arguments for " + w[0]);
  return true;
}

static std::string WithVersion(const TScript& s, std::string text)
{
  size_t at;
  while ((at = text.find("{version}")) != std::string::npos)
    text.replace(at, 9, s.Context->Version);
  return text;
}

static uint32_t NextRandom(TScript& s)
{
  s.Seed = s.Seed * 1103515245u + 12345u;
  return (s.Seed >> 16) & 0x7FFF;
}

// ---- Pixels ----------------------------------------------------------

static void Plot(TScript& s, int x, int y, int colour)
{
  if (colour >= 0)
    SetPixel(s.Art->Canvas, x - 1, y - 1, colour);
}

static int Dither(int x, int y, int first, int second, int level)
{
  return kBayer[(y - 1) & 3][(x - 1) & 3] < level ? second : first;
}

static void PlotPaint(TScript& s, int x, int y, const TPaint& paint)
{
  Plot(s, x, y, Dither(x, y, paint.First, paint.Second, paint.Level));
}

// Colour stops spread evenly over a span, dithered between neighbours.
static int GradientColour(const std::vector<int>& stops, int at, int from, int to, int x, int y)
{
  if (stops.size() == 1 || to == from)
    return stops[0];
  int segments = int(stops.size()) - 1;
  int scaled = (at - from) * segments * 16 / (to - from);  // in 16ths of a segment
  int seg = std::min(scaled / 16, segments - 1);
  int level = scaled - seg * 16;
  return Dither(x, y, stops[seg], stops[seg + 1], level);
}

static bool ReadStops(TScript& s, const std::vector<std::string>& w, size_t first, std::vector<int>& stops)
{
  for (size_t i = first; i < w.size(); i++) {
    int c;
    if (!ToColour(s, w[i], c))
      return false;
    stops.push_back(c);
  }
  if (stops.empty())
    return Fail(s, "no colours");
  return true;
}

static bool DoGradient(TScript& s, const std::vector<std::string>& w, bool across)
{
  // gradient y1 y2 colours...   hgradient x1 x2 y1 y2 colours...
  int a, b, y1 = 1, y2 = kArtPixelRows;
  size_t first = across ? 5 : 3;
  if (!NeedWords(s, w, first + 1) || !ToInt(s, w[1], a) || !ToInt(s, w[2], b))
    return false;
  if (across && (!ToInt(s, w[3], y1) || !ToInt(s, w[4], y2)))
    return false;
  std::vector<int> stops;
  if (!ReadStops(s, w, first, stops))
    return false;
  if (across) {
    for (int y = y1; y <= y2; y++)
      for (int x = a; x <= b; x++)
        Plot(s, x, y, GradientColour(stops, x, a, b, x, y));
  } else {
    for (int y = a; y <= b; y++)
      for (int x = 1; x <= kArtCols; x++)
        Plot(s, x, y, GradientColour(stops, y, a, b, x, y));
  }
  return true;
}

static bool DoRect(TScript& s, const std::vector<std::string>& w)
{
  int x1, y1, x2, y2;
  TPaint c;
  if (!NeedWords(s, w, 6) || !ToInt(s, w[1], x1) || !ToInt(s, w[2], y1) || !ToInt(s, w[3], x2) ||
      !ToInt(s, w[4], y2) || !ToPaint(s, w[5], c))
    return false;
  for (int y = y1; y <= y2; y++)
    for (int x = x1; x <= x2; x++)
      PlotPaint(s, x, y, c);
  return true;
}

static bool DoDither(TScript& s, const std::vector<std::string>& w)
{
  int x1, y1, x2, y2, c1, c2, level;
  if (!NeedWords(s, w, 8) || !ToInt(s, w[1], x1) || !ToInt(s, w[2], y1) || !ToInt(s, w[3], x2) ||
      !ToInt(s, w[4], y2) || !ToColour(s, w[5], c1) || !ToColour(s, w[6], c2) || !ToInt(s, w[7], level))
    return false;
  for (int y = y1; y <= y2; y++)
    for (int x = x1; x <= x2; x++)
      Plot(s, x, y, Dither(x, y, c1, c2, level));
  return true;
}

static bool DoEllipse(TScript& s, const std::vector<std::string>& w, bool circle)
{
  int cx, cy, rx, ry;
  TPaint c;
  size_t n = circle ? 5 : 6;
  if (!NeedWords(s, w, n) || !ToInt(s, w[1], cx) || !ToInt(s, w[2], cy) || !ToInt(s, w[3], rx))
    return false;
  ry = rx;
  if (!circle && !ToInt(s, w[4], ry))
    return false;
  if (!ToPaint(s, w[n - 1], c))
    return false;
  // A pixel belongs when its centre lies inside: (dx/rx)^2 + (dy/ry)^2 <= 1,
  // in whole numbers with the radii widened by half a pixel.
  int64_t ax = 2 * int64_t(rx) + 1, ay = 2 * int64_t(ry) + 1;
  for (int y = cy - ry; y <= cy + ry; y++)
    for (int x = cx - rx; x <= cx + rx; x++) {
      int64_t dx = 2 * int64_t(x - cx), dy = 2 * int64_t(y - cy);
      if (dx * dx * ay * ay + dy * dy * ax * ax <= ax * ax * ay * ay)
        PlotPaint(s, x, y, c);
    }
  return true;
}

static void FillPolygon(TScript& s, const std::vector<int>& xs, const std::vector<int>& ys, const TPaint& c)
{
  int n = int(xs.size());
  int top = *std::min_element(ys.begin(), ys.end());
  int bottom = *std::max_element(ys.begin(), ys.end());
  for (int y = top; y <= bottom; y++) {
    // Crossings of the pixel row's centre line, in halves of a pixel.
    std::vector<int> cross;
    int64_t yc = 2 * int64_t(y);
    for (int i = 0; i < n; i++) {
      int64_t x1 = 2 * int64_t(xs[i]), y1 = 2 * int64_t(ys[i]);
      int64_t x2 = 2 * int64_t(xs[(i + 1) % n]), y2 = 2 * int64_t(ys[(i + 1) % n]);
      if (y1 == y2)
        continue;
      if ((yc >= y1 && yc < y2) || (yc >= y2 && yc < y1))
        cross.push_back(int(x1 + (yc - y1) * (x2 - x1) / (y2 - y1)));
    }
    std::sort(cross.begin(), cross.end());
    for (size_t i = 0; i + 1 < cross.size(); i += 2)
      for (int x = (cross[i] + 1) / 2; x <= cross[i + 1] / 2; x++)
        PlotPaint(s, x, y, c);
  }
  // The outline too, so thin shapes keep their points.
  for (int i = 0; i < n; i++) {
    int x1 = xs[i], y1 = ys[i], x2 = xs[(i + 1) % n], y2 = ys[(i + 1) % n];
    int steps = std::max(abs(x2 - x1), abs(y2 - y1));
    for (int k = 0; k <= steps; k++) {
      int x = steps == 0 ? x1 : x1 + ((x2 - x1) * k * 2 + (x2 > x1 ? steps : -steps)) / (2 * steps);
      int y = steps == 0 ? y1 : y1 + ((y2 - y1) * k * 2 + (y2 > y1 ? steps : -steps)) / (2 * steps);
      PlotPaint(s, x, y, c);
    }
  }
}

static bool DoPoly(TScript& s, const std::vector<std::string>& w)
{
  TPaint c;
  if (!NeedWords(s, w, 8) || !ToPaint(s, w[1], c))
    return false;
  if ((w.size() - 2) % 2 != 0)
    return Fail(s, "corners come in pairs");
  std::vector<int> xs, ys;
  for (size_t i = 2; i + 1 < w.size(); i += 2) {
    int x, y;
    if (!ToInt(s, w[i], x) || !ToInt(s, w[i + 1], y))
      return false;
    xs.push_back(x);
    ys.push_back(y);
  }
  FillPolygon(s, xs, ys, c);
  return true;
}

static bool DoLine(TScript& s, const std::vector<std::string>& w)
{
  int x1, y1, x2, y2;
  TPaint c;
  if (!NeedWords(s, w, 6) || !ToInt(s, w[1], x1) || !ToInt(s, w[2], y1) || !ToInt(s, w[3], x2) ||
      !ToInt(s, w[4], y2) || !ToPaint(s, w[5], c))
    return false;
  FillPolygon(s, {x1, x2}, {y1, y2}, c);
  return true;
}

// Whole-number sine: 64 steps a turn, values -100 to 100.
static int Sine(int step)
{
  static const int kQuarter[17] = {0, 10, 20, 29, 38, 47, 56, 63, 71, 77, 83, 88, 92, 96, 98, 100, 100};
  step &= 63;
  if (step < 16)
    return kQuarter[step];
  if (step < 32)
    return kQuarter[32 - step];
  if (step < 48)
    return -kQuarter[step - 32];
  return -kQuarter[64 - step];
}

// wave paint y amplitude period phase thickness: a band that swings up
// and down across the picture, for lights in the sky and rolling hills.
static bool DoWave(TScript& s, const std::vector<std::string>& w)
{
  int y, amp, period, phase, thick;
  TPaint c;
  if (!NeedWords(s, w, 7) || !ToPaint(s, w[1], c) || !ToInt(s, w[2], y) || !ToInt(s, w[3], amp) ||
      !ToInt(s, w[4], period) || !ToInt(s, w[5], phase) || !ToInt(s, w[6], thick))
    return false;
  if (period < 1)
    return Fail(s, "a wave needs a period");
  for (int x = 1; x <= kArtCols; x++) {
    int centre = y + amp * Sine((x + phase) * 64 / period) / 100;
    for (int k = 0; k < thick; k++)
      PlotPaint(s, x, centre + k, c);
  }
  return true;
}

// ring cx cy rx ry width paint back|front: the rings of a planet, the half
// behind it (above the middle) or in front of it (below).
static bool DoRing(TScript& s, const std::vector<std::string>& w)
{
  int cx, cy, rx, ry, width;
  TPaint c;
  if (!NeedWords(s, w, 8) || !ToInt(s, w[1], cx) || !ToInt(s, w[2], cy) || !ToInt(s, w[3], rx) ||
      !ToInt(s, w[4], ry) || !ToInt(s, w[5], width) || !ToPaint(s, w[6], c))
    return false;
  bool front = w[7] == "front";
  if (!front && w[7] != "back")
    return Fail(s, "a ring is drawn back or front");
  auto inside = [](int64_t dx, int64_t dy, int64_t a, int64_t b) {
    int64_t ax = 2 * a + 1, ay = 2 * b + 1;
    return dx * dx * ay * ay + dy * dy * ax * ax <= ax * ax * ay * ay;
  };
  for (int y = cy - ry; y <= cy + ry; y++)
    for (int x = cx - rx; x <= cx + rx; x++) {
      int64_t dx = 2 * int64_t(x - cx), dy = 2 * int64_t(y - cy);
      if ((y >= cy) != front)
        continue;
      if (inside(dx, dy, rx, ry) && !inside(dx, dy, std::max(rx - width, 0), std::max(ry - width / 2 - 1, 0)))
        PlotPaint(s, x, y, c);
    }
  return true;
}

// windows x1 y1 x2 y2 colour seed percent: the lit windows of a building,
// one pixel each, every other column and every third row.
static bool DoWindows(TScript& s, const std::vector<std::string>& w)
{
  int x1, y1, x2, y2, c, seed, percent;
  if (!NeedWords(s, w, 8) || !ToInt(s, w[1], x1) || !ToInt(s, w[2], y1) || !ToInt(s, w[3], x2) ||
      !ToInt(s, w[4], y2) || !ToColour(s, w[5], c) || !ToInt(s, w[6], seed) || !ToInt(s, w[7], percent))
    return false;
  s.Seed = uint32_t(seed);
  for (int y = y1; y <= y2; y += 3)
    for (int x = x1; x <= x2; x += 2)
      if (int(NextRandom(s) % 100) < percent)
        Plot(s, x, y, c);
  return true;
}

// harlequin x1 y1 x2 y2 size c1 c2: the jester's pattern of diamonds,
// size pixels from point to middle.
static bool DoHarlequin(TScript& s, const std::vector<std::string>& w)
{
  int x1, y1, x2, y2, size, c1, c2;
  if (!NeedWords(s, w, 8) || !ToInt(s, w[1], x1) || !ToInt(s, w[2], y1) || !ToInt(s, w[3], x2) ||
      !ToInt(s, w[4], y2) || !ToInt(s, w[5], size) || !ToColour(s, w[6], c1) || !ToColour(s, w[7], c2))
    return false;
  if (size < 1)
    return Fail(s, "a diamond needs a size");
  for (int y = y1; y <= y2; y++)
    for (int x = x1; x <= x2; x++) {
      // Floor division keeps the pattern even across column 0.
      auto down = [&](int v) { return v >= 0 ? v / size : -((-v + size - 1) / size); };
      bool odd = ((down(x + y) + down(x - y)) & 1) != 0;
      Plot(s, x, y, odd ? c2 : c1);
    }
  return true;
}

// A skyline of hills or mountains: heights by halving the span again and
// again and moving each middle point at random, then filled downwards.
static bool DoRidge(TScript& s, const std::vector<std::string>& w)
{
  int top, bottom, seed, x1 = 1, x2 = kArtCols, rough = 100;
  TPaint c;
  if (!NeedWords(s, w, 5) || !ToPaint(s, w[1], c) || !ToInt(s, w[2], top) || !ToInt(s, w[3], bottom) ||
      !ToInt(s, w[4], seed))
    return false;
  if (w.size() >= 6 && !ToInt(s, w[5], rough))
    return false;
  if (w.size() >= 8 && (!ToInt(s, w[6], x1) || !ToInt(s, w[7], x2)))
    return false;
  s.Seed = uint32_t(seed);
  int span = 1;
  while (span < x2 - x1 + 1)
    span *= 2;
  std::vector<int> h(span + 1);
  int range = bottom - top;
  h[0] = top + int(NextRandom(s) % (range + 1));
  h[span] = top + int(NextRandom(s) % (range + 1));
  for (int step = span; step > 1; step /= 2) {
    int amp = range * step * rough / (span * 100) + 1;
    for (int i = step / 2; i < span; i += step) {
      int mid = (h[i - step / 2] + h[i + step / 2]) / 2 + int(NextRandom(s) % (2 * amp + 1)) - amp;
      h[i] = std::clamp(mid, top, bottom);
    }
  }
  for (int x = x1; x <= x2; x++)
    for (int y = h[x - x1]; y <= kArtPixelRows; y++)
      PlotPaint(s, x, y, c);
  return true;
}

static bool DoStars(TScript& s, const std::vector<std::string>& w)
{
  int c, count, seed, x1 = 1, y1 = 1, x2 = kArtCols, y2 = kArtPixelRows;
  if (!NeedWords(s, w, 4) || !ToColour(s, w[1], c) || !ToInt(s, w[2], count) || !ToInt(s, w[3], seed))
    return false;
  if (w.size() >= 8 && (!ToInt(s, w[4], x1) || !ToInt(s, w[5], y1) || !ToInt(s, w[6], x2) || !ToInt(s, w[7], y2)))
    return false;
  s.Seed = uint32_t(seed);
  for (int i = 0; i < count; i++) {
    int x = x1 + int(NextRandom(s) % (x2 - x1 + 1));
    int y = y1 + int(NextRandom(s) % (y2 - y1 + 1));
    // A bright star cannot share its cell with another bright colour.
    int partner = PixelAt(s.Art->Canvas, x - 1, (y - 1) ^ 1);
    if (c >= 8 && partner >= 8 && partner != c)
      continue;
    Plot(s, x, y, c);
  }
  return true;
}

// Still water: reflect y bottom [x1 x2] [from>to ...]. The rows above y
// mirrored below it down to bottom, across columns x1 to x2, every third
// row shifted a pixel for the ripples, colours mapped to their
// reflections; a colour mapped to - is not reflected.
static bool DoReflect(TScript& s, const std::vector<std::string>& w)
{
  int y0, y2, x1 = 1, x2 = kArtCols;
  if (!NeedWords(s, w, 3) || !ToInt(s, w[1], y0) || !ToInt(s, w[2], y2))
    return false;
  size_t next = 3;
  if (w.size() >= 5 && w[3].find('>') == std::string::npos) {
    if (!ToInt(s, w[3], x1) || !ToInt(s, w[4], x2))
      return false;
    next = 5;
  }
  int map[16];
  for (int c = 0; c < 16; c++)
    map[c] = c;
  for (size_t i = next; i < w.size(); i++) {
    size_t gt = w[i].find('>');
    if (gt == std::string::npos)
      return Fail(s, "a colour mapping is from>to: " + w[i]);
    int from, to = ColourOf(w[i].substr(gt + 1));
    if (!ToColour(s, w[i].substr(0, gt), from) || to == kBadColour)
      return Fail(s, "not a colour mapping: " + w[i]);
    map[from] = to;
  }
  const TArtCanvas& canvas = s.Art->Canvas;
  for (int y = y0; y <= y2; y++) {
    int source = 2 * y0 - y - 1;
    int shift = (y - y0) % 3 == 1 ? 1 : 0;
    for (int x = x1; x <= x2; x++) {
      int c = PixelAt(canvas, std::clamp(x - 1 + shift, 0, kArtCols - 1), source - 1);
      if (c >= 0)
        Plot(s, x, y, map[c]);
    }
  }
  return true;
}

// Short level strokes scattered over a region: waves, grass, cloud edges.
// streaks colour count seed longest x1 y1 x2 y2
static bool DoStreaks(TScript& s, const std::vector<std::string>& w)
{
  int c, count, seed, longest, x1, y1, x2, y2;
  if (!NeedWords(s, w, 9) || !ToColour(s, w[1], c) || !ToInt(s, w[2], count) || !ToInt(s, w[3], seed) ||
      !ToInt(s, w[4], longest) || !ToInt(s, w[5], x1) || !ToInt(s, w[6], y1) || !ToInt(s, w[7], x2) ||
      !ToInt(s, w[8], y2))
    return false;
  s.Seed = uint32_t(seed);
  for (int i = 0; i < count; i++) {
    int x = x1 + int(NextRandom(s) % (x2 - x1 + 1));
    int y = y1 + int(NextRandom(s) % (y2 - y1 + 1));
    int len = 1 + int(NextRandom(s) % longest);
    for (int k = 0; k < len && x + k <= x2; k++)
      Plot(s, x + k, y, c);
  }
  return true;
}

static bool DoPalette(TScript& s, const std::vector<std::string>& w)
{
  if (w.size() < 3 || w.size() % 2 != 1)
    return Fail(s, "palette wants pairs of a character and a colour");
  for (size_t i = 1; i + 1 < w.size(); i += 2) {
    if (w[i].size() != 1)
      return Fail(s, "a palette key is one character");
    int c = ColourOf(w[i + 1]);
    if (c == kBadColour)
      return Fail(s, "not a colour: " + w[i + 1]);
    s.Palette[(unsigned char)w[i][0]] = c;
  }
  return true;
}

static bool DoSpriteRow(TScript& s, const std::string& row, int x, int y)
{
  for (size_t i = 0; i < row.size(); i++) {
    int c = s.Palette[(unsigned char)row[i]];
    if (c == kBadColour)
      return Fail(s, "no palette colour for " + std::string(1, row[i]));
    Plot(s, x + int(i), y, c);
  }
  return true;
}

// ---- Lettering in our fonts -------------------------------------------

static const TFontSource* FindFont(TScript& s, const std::string& name)
{
  for (const TFontSource& font : s.Context->Fonts)
    if (font.FileName == name + ".tdf")
      return &font;
  Fail(s, "no font " + name);
  return nullptr;
}

static void WritePixels(TScript& s, const TFontSource& font, const std::string& text, int x, int y, int c)
{
  int column = x;
  for (unsigned char ch : text) {
    const TGlyphSource& glyph = font.Glyphs[ch < 127 ? ch : 0];
    if (ch < 33 || ch > 126 || !glyph.Present) {
      column += 1 + font.Spacing;
      continue;
    }
    for (int gy = 0; gy < int(glyph.Pixels.size()); gy++)
      for (int gx = 0; gx < glyph.Width; gx++)
        if (glyph.Pixels[gy][gx] != '.')
          Plot(s, column + gx, y + gy, c);
    column += glyph.Width + font.Spacing;
  }
}

// write font colour[/shadow] x y text: lettering painted into the pixels,
// with a shadow one pixel right and down (colour/shadow), or straight
// down (colour/shadowv); x may be c for centred.
static bool DoWrite(TScript& s, const std::string& line, const std::vector<std::string>& w)
{
  if (!NeedWords(s, w, 6))
    return false;
  const TFontSource* font = FindFont(s, w[1]);
  if (font == nullptr)
    return false;
  int c, shadow = kTransparent, x, y, dx = 1;
  std::string colours = w[2];
  size_t slash = colours.find('/');
  if (!colours.empty() && colours.back() == 'v') {
    dx = 0;  // the shadow straight below, for lettering as wide as the screen
    colours.pop_back();
  }
  if (!ToColour(s, colours.substr(0, slash), c))
    return false;
  if (slash != std::string::npos && !ToColour(s, colours.substr(slash + 1), shadow))
    return false;
  std::string text = WithVersion(s, RestAfter(line, 5));
  if (!ToInt(s, w[4], y))
    return false;
  if (w[3] == "c")
    x = (kArtCols - TextExtent(*font, text, font->Spacing) - (shadow >= 0 ? dx : 0)) / 2 + 1;
  else if (!ToInt(s, w[3], x))
    return false;
  int extent = TextExtent(*font, text, font->Spacing) + (shadow >= 0 ? dx : 0);
  if (x < 1 || x + extent - 1 > kArtCols)
    return Fail(s, "lettering runs past the picture's edge");
  if (shadow >= 0)
    WritePixels(s, *font, text, x + dx, y + 1, shadow);
  WritePixels(s, *font, text, x, y, c);
  return true;
}

// cells font attr x y text: the lettering as the door's font renderer
// writes it, every byte of a glyph row in the given attribute.
static bool DoCells(TScript& s, const std::string& line, const std::vector<std::string>& w)
{
  if (!NeedWords(s, w, 6))
    return false;
  const TFontSource* font = FindFont(s, w[1]);
  int attr, x, y;
  if (font == nullptr || !ToHex(s, w[2], attr) || !ToInt(s, w[3], x) || !ToInt(s, w[4], y))
    return false;
  int column = x;
  for (unsigned char ch : RestAfter(line, 5)) {
    const TGlyphSource& glyph = font->Glyphs[ch < 127 ? ch : 0];
    if (ch < 33 || ch > 126 || !glyph.Present) {
      column += 1 + font->Spacing;
      continue;
    }
    std::vector<std::string> rows = GlyphCells(glyph);
    for (int r = 0; r < int(rows.size()); r++)
      for (int i = 0; i < int(rows[r].size()); i++)
        PutCell(s.Art->Canvas, column + i - 1, y + r - 1, uint8_t(rows[r][i]), uint8_t(attr));
    column += glyph.Width + font->Spacing;
  }
  return true;
}

// ---- Text cells ------------------------------------------------------

// Pipe-coded text as cells from (x, y), in the script's attribute; pipe
// codes change it as the door's renderer does. Returns false on a |
// that is not a colour code (the renderer would show it, but a | in our
// art is always a slip).
static bool PutText(TScript& s, const std::string& utf8, int x, int y)
{
  std::string bad;
  std::string text = Utf8ToCp437(WithVersion(s, utf8), bad);
  if (!bad.empty())
    return Fail(s, "no CP437 form for " + bad);
  int column = x;
  for (size_t i = 0; i < text.size(); i++) {
    unsigned char ch = text[i];
    if (ch == '|') {
      int code = -1;
      if (i + 2 < text.size() && isdigit((unsigned char)text[i + 1]) && isdigit((unsigned char)text[i + 2]))
        code = (text[i + 1] - '0') * 10 + (text[i + 2] - '0');
      if (code < 0 || code > 23)
        return Fail(s, "a | that is no colour code");
      if (code < 8)
        s.Attr = uint8_t((s.Attr & 0x70) | code);
      else if (code < 16)
        s.Attr = uint8_t((s.Attr & 0x70) | code);
      else
        s.Attr = uint8_t((s.Attr & 0x0F) | (code - 16) << 4);
      i += 2;
      continue;
    }
    if (column > kArtCols)
      return Fail(s, "text runs past column 78");
    PutCell(s.Art->Canvas, column - 1, y - 1, ch, s.Attr);
    column++;
  }
  return true;
}

static int VisibleLength(const std::string& utf8)
{
  int n = 0;
  for (size_t i = 0; i < utf8.size(); i++) {
    if (utf8[i] == '|' && i + 2 < utf8.size()) {
      i += 2;
      continue;
    }
    if ((utf8[i] & 0xC0) != 0x80)
      n++;
  }
  return n;
}

static bool TextColumn(TScript& s, const std::string& word, const std::string& text, int& x)
{
  if (word == "c") {
    x = (kArtCols - VisibleLength(WithVersion(s, text))) / 2 + 1;
    return true;
  }
  return ToInt(s, word, x);
}

static bool DoFill(TScript& s, const std::vector<std::string>& w)
{
  int x1, y1, x2, y2, attr;
  if (!NeedWords(s, w, 6) || !ToInt(s, w[1], x1) || !ToInt(s, w[2], y1) || !ToInt(s, w[3], x2) ||
      !ToInt(s, w[4], y2) || !ToHex(s, w[5], attr))
    return false;
  uint8_t ch = kBlank;
  if (w.size() >= 7) {
    std::string bad;
    std::string c = Utf8ToCp437(w[6], bad);
    if (c.size() != 1)
      return Fail(s, "fill wants one character");
    ch = uint8_t(c[0]);
  }
  for (int y = y1; y <= y2; y++)
    for (int x = x1; x <= x2; x++)
      PutCell(s.Art->Canvas, x - 1, y - 1, ch, uint8_t(attr));
  return true;
}

// A raised light grey panel: white top and left edges, dark grey bottom
// and right, as the door draws its own panels.
static bool DoPanel(TScript& s, const std::vector<std::string>& w)
{
  int x1, y1, x2, y2;
  if (!NeedWords(s, w, 5) || !ToInt(s, w[1], x1) || !ToInt(s, w[2], y1) || !ToInt(s, w[3], x2) ||
      !ToInt(s, w[4], y2))
    return false;
  TArtCanvas& c = s.Art->Canvas;
  for (int y = y1 + 1; y < y2; y++)
    for (int x = x1 + 1; x < x2; x++)
      PutCell(c, x - 1, y - 1, kBlank, 0x70);
  for (int x = x1; x < x2; x++)
    PutCell(c, x - 1, y1 - 1, kUpperHalf, 0x7F);
  for (int y = y1; y < y2; y++)
    PutCell(c, x1 - 1, y - 1, kFullBlock, 0x7F);
  for (int x = x1; x <= x2; x++)
    PutCell(c, x - 1, y2 - 1, kLowerHalf, 0x78);
  for (int y = y1 + 1; y <= y2; y++)
    PutCell(c, x2 - 1, y - 1, kFullBlock, 0x78);
  PutCell(c, x2 - 1, y1 - 1, kLowerHalf, 0x78);
  PutCell(c, x1 - 1, y2 - 1, kUpperHalf, 0x7F);
  return true;
}

// ---- Cards of the pay table --------------------------------------------

bool ParseCard(const std::string& text, int& rank, int& suit)
{
  static const char kSuits[] = "SCHD";
  if (text.size() < 2 || text.size() > 3)
    return false;
  const char* at = text.back() == '\0' ? nullptr : strchr(kSuits, text.back());
  if (at == nullptr)
    return false;
  suit = int(at - kSuits) + 1;
  std::string r = text.substr(0, text.size() - 1);
  static const char* const kRanks[] = {"2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K", "A"};
  for (int i = 0; i < 13; i++)
    if (r == kRanks[i]) {
      rank = i + 2;
      return true;
    }
  return false;
}

static std::string RankText(int rank)
{
  static const char* const kRanks[] = {"2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K", "A"};
  return kRanks[rank - 2];
}

static const TScript::TDrawing* FindDrawing(TScript& s, const std::string& name)
{
  for (const TScript::TDrawing& d : s.Drawings)
    if (d.Name == name)
      return &d;
  Fail(s, "no drawing " + name);
  return nullptr;
}

// A named drawing at pixel (x, y): '#' in the ink colour, '.' left as it
// is, other characters in their palette colours.
static bool PaintDrawing(TScript& s, const TScript::TDrawing& d, int x, int y, int ink)
{
  for (int row = 0; row < int(d.Rows.size()); row++)
    for (int i = 0; i < int(d.Rows[row].size()); i++) {
      unsigned char ch = d.Rows[row][i];
      int c = ch == '#' ? ink : s.Palette[ch];
      if (c == kBadColour)
        return Fail(s, "no palette colour for " + std::string(1, char(ch)));
      Plot(s, x + i, y + row, c);
    }
  return true;
}

static int SuitColour(int suit)
{
  return suit >= kSuitHearts ? 4 : 0;
}

// A card five columns wide and three rows high: the rank on the top row,
// the small suit picture ("mini" and the suit number) in the two below,
// red or black on light grey.
static bool DrawMiniCard(TScript& s, int x, int y, int rank, int suit)
{
  const TScript::TDrawing* picture = FindDrawing(s, "mini" + std::to_string(suit));
  if (picture == nullptr)
    return false;
  int colour = SuitColour(suit);
  std::string rankText = RankText(rank);
  for (int i = 0; i < kMiniCardWidth; i++) {
    uint8_t ch = i < int(rankText.size()) ? uint8_t(rankText[i]) : uint8_t(kBlank);
    PutCell(s.Art->Canvas, x + i - 1, y - 1, ch, uint8_t(0x70 | colour));
  }
  for (int py = 0; py < 4; py++)
    for (int px = 0; px < kMiniCardWidth; px++)
      Plot(s, x + px, 2 * y + 1 + py, 7);
  return PaintDrawing(s, *picture, x, 2 * y + 1, colour);
}

static bool DrawHand(TScript& s, const TExampleHand& hand, int x, int y)
{
  for (int i = 0; i < 5; i++)
    if (!DrawMiniCard(s, x + i * (kMiniCardWidth + 1), y, hand.Rank[i], hand.Suit[i]))
      return false;
  return true;
}

// Five cards from the words at first: "10H JH QH KH AH".
static bool ReadHand(TScript& s, const std::vector<std::string>& w, size_t first, TExampleHand& hand)
{
  for (int i = 0; i < 5; i++) {
    int rank, suit;
    if (!ParseCard(w[first + i], rank, suit))
      return Fail(s, "not a card: " + w[first + i]);
    hand.Rank[i] = uint8_t(rank);
    hand.Suit[i] = uint8_t(suit);
  }
  return true;
}

static bool DoHand(TScript& s, const std::vector<std::string>& w)
{
  int x, y;
  TExampleHand hand{};
  if (!NeedWords(s, w, 8) || !ToInt(s, w[1], x) || !ToInt(s, w[2], y) || !ReadHand(s, w, 3, hand))
    return false;
  return DrawHand(s, hand, x, y);
}

static bool DoExample(TScript& s, const std::vector<std::string>& w)
{
  TExampleHand hand{};
  if (!NeedWords(s, w, 7) || !ToInt(s, w[1], hand.Payout) || !ReadHand(s, w, 2, hand))
    return false;
  s.Art->Examples.push_back(hand);
  return true;
}

// The name of a hand as the pay table page shows it: the banner text
// without its "!", every word in plain capitals ("Straight FLush" reads
// "Straight Flush" here).
static std::string HandName(const char* banner)
{
  std::string name = banner;
  while (!name.empty() && name.back() == '!')
    name.pop_back();
  for (size_t i = 1; i < name.size(); i++)
    if (name[i - 1] != ' ' && name[i] >= 'A' && name[i] <= 'Z')
      name[i] = char(name[i] - 'A' + 'a');
  return name;
}

// paytable x1 x2 y: every paying row of the pay table, in its order, in two
// columns of entries four rows high: the name and the payout, then the
// example hand for that payout.
static bool DoPayTable(TScript& s, const std::vector<std::string>& w)
{
  int x1, x2, y;
  if (!NeedWords(s, w, 4) || !ToInt(s, w[1], x1) || !ToInt(s, w[2], x2) || !ToInt(s, w[3], y))
    return false;
  int entry = 0;
  for (const TPayRow& row : PayTable) {
    if (row.Payout <= 0)
      continue;
    const TExampleHand* example = nullptr;
    for (const TExampleHand& e : s.Art->Examples)
      if (e.Payout == row.Payout)
        example = &e;
    if (example == nullptr)
      return Fail(s, "no example hand for " + std::to_string(row.Payout));
    int x = entry < 5 ? x1 : x2;
    int top = y + (entry % 5) * 4;
    std::string name = HandName(row.Banner);
    std::string pay = std::to_string(row.Payout);
    int width = 5 * kMiniCardWidth + 4;
    int dots = width - int(name.size()) - int(pay.size()) - 2;
    if (dots < 1)
      return Fail(s, "hand name too long for the pay table");
    std::string text = "|15" + name + " |10" + std::string(dots, '.') + " |14" + pay;
    if (!PutText(s, text, x, top) || !DrawHand(s, *example, x, top + 1))
      return false;
    entry++;
  }
  for (const TExampleHand& e : s.Art->Examples) {
    bool used = false;
    for (const TPayRow& row : PayTable)
      used = used || (row.Payout == e.Payout && row.Payout > 0);
    if (!used)
      return Fail(s, "example for a payout the pay table lacks: " + std::to_string(e.Payout));
  }
  return true;
}


// card x y card: a playing card twelve columns wide and eleven rows high at
// cell (x, y), with a dark grey shadow: the rank in the rank font at the
// top left, the suit picture ("suit" and the suit number) below it.
static bool DoCard(TScript& s, const std::vector<std::string>& w)
{
  int x, y, rank, suit;
  if (!NeedWords(s, w, 4) || !ToInt(s, w[1], x) || !ToInt(s, w[2], y))
    return false;
  if (!ParseCard(w[3], rank, suit))
    return Fail(s, "not a card: " + w[3]);
  const TFontSource* font = FindFont(s, "ansiltr4");
  const TScript::TDrawing* picture = FindDrawing(s, "suit" + std::to_string(suit));
  if (font == nullptr || picture == nullptr)
    return false;
  int left = x, top = 2 * y - 1, width = 12, height = 22;
  for (int py = 0; py < height; py++)
    for (int px = 0; px < width; px++) {
      bool corner = (py == 0 || py == height - 1) && (px == 0 || px == width - 1);
      if (!corner)
        Plot(s, left + px, top + py, 7);
    }
  for (int py = 1; py <= height; py++)
    Plot(s, left + width, top + py, 8);
  for (int px = 1; px < width; px++)
    Plot(s, left + px, top + height, 8);
  Plot(s, left + width - 1, top + height - 1, 8);  // seen through the rounded corner
  int colour = SuitColour(suit);
  WritePixels(s, *font, RankText(rank), left + 1, top, colour);
  int pw = int(picture->Rows[0].size());
  return PaintDrawing(s, *picture, left + (width - pw) / 2, top + 10, colour);
}

// ---- The script --------------------------------------------------------

static bool RunFile(TScript& s, const std::string& name);

static bool RunLine(TScript& s, const std::string& line, std::istream& in)
{
  std::vector<std::string> w = Words(line);
  const std::string& cmd = w[0];
  TArtFile& art = *s.Art;
  if (cmd == "output") {
    if (!NeedWords(s, w, 2))
      return false;
    art.Output = w[1];
    return true;
  }
  if (cmd == "clear") {
    int attr;
    if (!NeedWords(s, w, 2) || !ToHex(s, w[1], attr))
      return false;
    ClearCanvas(art.Canvas, uint8_t(attr));
    return true;
  }
  if (cmd == "settle") {
    art.Canvas.SettleClashes = true;
    return true;
  }
  if (cmd == "pipe") {
    art.Pipe = true;
    return true;
  }
  if (cmd == "paced")
    return NeedWords(s, w, 2) && ToInt(s, w[1], art.PacedLimit);
  if (cmd == "attr") {
    int attr;
    if (!NeedWords(s, w, 2) || !ToHex(s, w[1], attr))
      return false;
    s.Attr = uint8_t(attr);
    return true;
  }
  if (cmd == "palette")
    return DoPalette(s, w);
  if (cmd == "gradient")
    return DoGradient(s, w, false);
  if (cmd == "hgradient")
    return DoGradient(s, w, true);
  if (cmd == "rect")
    return DoRect(s, w);
  if (cmd == "dither")
    return DoDither(s, w);
  if (cmd == "circle")
    return DoEllipse(s, w, true);
  if (cmd == "ellipse")
    return DoEllipse(s, w, false);
  if (cmd == "poly")
    return DoPoly(s, w);
  if (cmd == "line")
    return DoLine(s, w);
  if (cmd == "ridge")
    return DoRidge(s, w);
  if (cmd == "stars")
    return DoStars(s, w);
  if (cmd == "streaks")
    return DoStreaks(s, w);
  if (cmd == "wave")
    return DoWave(s, w);
  if (cmd == "ring")
    return DoRing(s, w);
  if (cmd == "windows")
    return DoWindows(s, w);
  if (cmd == "harlequin")
    return DoHarlequin(s, w);
  if (cmd == "reflect")
    return DoReflect(s, w);
  if (cmd == "write")
    return DoWrite(s, line, w);
  if (cmd == "cells")
    return DoCells(s, line, w);
  if (cmd == "fill")
    return DoFill(s, w);
  if (cmd == "panel")
    return DoPanel(s, w);
  if (cmd == "hand")
    return DoHand(s, w);
  if (cmd == "card")
    return DoCard(s, w);
  if (cmd == "draw") {
    int x, y;
    int ink = 15;
    if (!NeedWords(s, w, 4) || !ToInt(s, w[2], x) || !ToInt(s, w[3], y))
      return false;
    if (w.size() >= 5 && !ToColour(s, w[4], ink))
      return false;
    const TScript::TDrawing* d = FindDrawing(s, w[1]);
    return d != nullptr && PaintDrawing(s, *d, x, y, ink);
  }
  if (cmd == "include")
    return NeedWords(s, w, 2) && RunFile(s, w[1]);
  if (cmd == "define") {
    if (!NeedWords(s, w, 2))
      return false;
    TScript::TDrawing d{w[1], {}};
    std::string row;
    while (std::getline(in, row)) {
      s.LineNo++;
      if (!row.empty() && row.back() == '\r')
        row.pop_back();
      if (row == "end") {
        s.Drawings.push_back(d);
        return true;
      }
      d.Rows.push_back(row);
    }
    return Fail(s, "no end for define");
  }
  if (cmd == "example")
    return DoExample(s, w);
  if (cmd == "paytable")
    return DoPayTable(s, w);
  if (cmd == "text") {
    int x, y;
    if (!NeedWords(s, w, 3))
      return false;
    std::string text = RestAfter(line, 3);
    return TextColumn(s, w[1], text, x) && ToInt(s, w[2], y) && PutText(s, text, x, y);
  }
  if (cmd == "sprite" || cmd == "lines") {
    int x, y;
    if (!NeedWords(s, w, 3) || !ToInt(s, w[2], y))
      return false;
    if (cmd == "sprite" && !ToInt(s, w[1], x))
      return false;
    std::string row;
    while (std::getline(in, row)) {
      s.LineNo++;
      if (!row.empty() && row.back() == '\r')
        row.pop_back();
      if (row == "end")
        return true;
      if (cmd == "sprite") {
        if (!DoSpriteRow(s, row, x, y))
          return false;
      } else if (!TextColumn(s, w[1], row, x) || !PutText(s, row, x, y)) {
        return false;
      }
      y++;
    }
    return Fail(s, "no end for " + cmd);
  }
  return Fail(s, "unknown command " + cmd);
}

// Runs the commands of a file; an included file is named from the
// directory of the script that names it.
static bool RunFile(TScript& s, const std::string& name)
{
  std::string path = name;
  if (s.Depth > 0) {
    size_t slash = s.Path.rfind('/');
    path = (slash == std::string::npos ? "" : s.Path.substr(0, slash + 1)) + name;
  }
  if (s.Depth > 4)
    return Fail(s, "includes nested too deep");
  std::ifstream in(path);
  if (!in)
    return Fail(s, "cannot open " + path);
  std::string savedPath = s.Path;
  int savedLine = s.LineNo;
  s.Path = path;
  s.LineNo = 0;
  s.Depth++;
  std::string line;
  bool ok = true;
  while (ok && std::getline(in, line)) {
    s.LineNo++;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (Words(line).empty() || line[0] == ';')
      continue;
    ok = RunLine(s, line, in);
  }
  s.Depth--;
  if (ok) {
    s.Path = savedPath;
    s.LineNo = savedLine;
  }
  return ok;
}

bool LoadArtScript(const std::string& path, const TArtContext& context, TArtFile& art, std::string& error)
{
  art.Output.clear();
  art.Pipe = false;
  art.PacedLimit = 0;
  art.Examples.clear();
  ClearCanvas(art.Canvas, 0x07);
  TScript s{};
  s.Context = &context;
  s.Art = &art;
  s.Attr = 0x07;
  for (int& p : s.Palette)
    p = kBadColour;
  s.Palette[(unsigned char)'.'] = kTransparent;
  if (!RunFile(s, path)) {
    error = s.Error;
    return false;
  }
  if (art.Output.empty()) {
    error = path + ": no output named";
    return false;
  }
  int conflicts = ColourConflicts(art.Canvas);
  if (conflicts > 0 && !art.Canvas.SettleClashes) {
    error = path + ": " + std::to_string(conflicts) + " cells hold two bright colours";
    return false;
  }
  return true;
}

int PacedBytes(const std::string& file)
{
  int n = 1;  // the end of the file is read and paused on as well
  for (size_t i = 0; i < file.size(); i++) {
    if (file[i] == 26)
      return n;
    n++;
    if (file[i] == '|' && i + 2 < file.size() && isdigit((unsigned char)file[i + 1]) &&
        isdigit((unsigned char)file[i + 2]) && (file[i + 1] - '0') * 10 + (file[i + 2] - '0') <= 23)
      i += 2;
  }
  return n;
}
