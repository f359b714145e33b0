// The pixel commands of the picture scripts: gradients, shapes, ridges,
// stars, reflections and inline drawings, two pixels to a text cell.
#include "data/gen/scene_script.h"

#include <algorithm>
#include <cstdlib>

// Ordered dithering: a pixel takes the second colour when its cell of the
// matrix is below the level (0 to 16).
static const int kBayer[4][4] = {
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
};

// The scripts' own random numbers, the same on every host.
static uint32_t NextRandom(TScript& s)
{
  s.Seed = s.Seed * 1103515245u + 12345u;
  return (s.Seed >> 16) & 0x7FFF;
}

void Plot(TScript& s, int x, int y, int colour)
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

static bool ReadStops(TScript& s, const std::vector<std::string>& w, size_t first,
                      std::vector<int>& stops)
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

bool DoGradient(TScript& s, const std::vector<std::string>& w, bool across)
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

bool DoRect(TScript& s, const std::vector<std::string>& w)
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

bool DoDither(TScript& s, const std::vector<std::string>& w)
{
  int x1, y1, x2, y2, c1, c2, level;
  if (!NeedWords(s, w, 8) || !ToInt(s, w[1], x1) || !ToInt(s, w[2], y1) || !ToInt(s, w[3], x2) ||
      !ToInt(s, w[4], y2) || !ToColour(s, w[5], c1) || !ToColour(s, w[6], c2) ||
      !ToInt(s, w[7], level))
    return false;
  for (int y = y1; y <= y2; y++)
    for (int x = x1; x <= x2; x++)
      Plot(s, x, y, Dither(x, y, c1, c2, level));
  return true;
}

bool DoEllipse(TScript& s, const std::vector<std::string>& w, bool circle)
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

static void FillPolygon(TScript& s, const std::vector<int>& xs, const std::vector<int>& ys,
                        const TPaint& c)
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

bool DoPoly(TScript& s, const std::vector<std::string>& w)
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

bool DoLine(TScript& s, const std::vector<std::string>& w)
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
  static const int kQuarter[17] = {0,  10, 20, 29, 38, 47, 56,  63, 71,
                                   77, 83, 88, 92, 96, 98, 100, 100};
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
bool DoWave(TScript& s, const std::vector<std::string>& w)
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
bool DoRing(TScript& s, const std::vector<std::string>& w)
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
      if (inside(dx, dy, rx, ry) &&
          !inside(dx, dy, std::max(rx - width, 0), std::max(ry - width / 2 - 1, 0)))
        PlotPaint(s, x, y, c);
    }
  return true;
}

// windows x1 y1 x2 y2 colour seed percent: the lit windows of a building,
// one pixel each, every other column and every third row.
bool DoWindows(TScript& s, const std::vector<std::string>& w)
{
  int x1, y1, x2, y2, c, seed, percent;
  if (!NeedWords(s, w, 8) || !ToInt(s, w[1], x1) || !ToInt(s, w[2], y1) || !ToInt(s, w[3], x2) ||
      !ToInt(s, w[4], y2) || !ToColour(s, w[5], c) || !ToInt(s, w[6], seed) ||
      !ToInt(s, w[7], percent))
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
bool DoHarlequin(TScript& s, const std::vector<std::string>& w)
{
  int x1, y1, x2, y2, size, c1, c2;
  if (!NeedWords(s, w, 8) || !ToInt(s, w[1], x1) || !ToInt(s, w[2], y1) || !ToInt(s, w[3], x2) ||
      !ToInt(s, w[4], y2) || !ToInt(s, w[5], size) || !ToColour(s, w[6], c1) ||
      !ToColour(s, w[7], c2))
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
bool DoRidge(TScript& s, const std::vector<std::string>& w)
{
  int top, bottom, seed, x1 = 1, x2 = kArtCols, rough = 100;
  TPaint c;
  if (!NeedWords(s, w, 5) || !ToPaint(s, w[1], c) || !ToInt(s, w[2], top) ||
      !ToInt(s, w[3], bottom) || !ToInt(s, w[4], seed))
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

bool DoStars(TScript& s, const std::vector<std::string>& w)
{
  int c, count, seed, x1 = 1, y1 = 1, x2 = kArtCols, y2 = kArtPixelRows;
  if (!NeedWords(s, w, 4) || !ToColour(s, w[1], c) || !ToInt(s, w[2], count) ||
      !ToInt(s, w[3], seed))
    return false;
  if (w.size() >= 8 &&
      (!ToInt(s, w[4], x1) || !ToInt(s, w[5], y1) || !ToInt(s, w[6], x2) || !ToInt(s, w[7], y2)))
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
bool DoReflect(TScript& s, const std::vector<std::string>& w)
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
bool DoStreaks(TScript& s, const std::vector<std::string>& w)
{
  int c, count, seed, longest, x1, y1, x2, y2;
  if (!NeedWords(s, w, 9) || !ToColour(s, w[1], c) || !ToInt(s, w[2], count) ||
      !ToInt(s, w[3], seed) || !ToInt(s, w[4], longest) || !ToInt(s, w[5], x1) ||
      !ToInt(s, w[6], y1) || !ToInt(s, w[7], x2) || !ToInt(s, w[8], y2))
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

bool DoPalette(TScript& s, const std::vector<std::string>& w)
{
  if (w.size() < 3 || w.size() % 2 != 1)
    return Fail(s, "palette wants pairs of a character and a colour");
  for (size_t i = 1; i + 1 < w.size(); i += 2) {
    if (w[i].size() != 1)
      return Fail(s, "a palette key is one character");
    int c = ColourOf(w[i + 1]);
    if (c == kBadColour)
      return Fail(s, "not a colour: " + w[i + 1]);
    s.Palette[static_cast<unsigned char>(w[i][0])] = c;
  }
  return true;
}

bool DoSpriteRow(TScript& s, const std::string& row, int x, int y)
{
  for (size_t i = 0; i < row.size(); i++) {
    int c = s.Palette[static_cast<unsigned char>(row[i])];
    if (c == kBadColour)
      return Fail(s, "no palette colour for " + std::string(1, row[i]));
    Plot(s, x + int(i), y, c);
  }
  return true;
}
