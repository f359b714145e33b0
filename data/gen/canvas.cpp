/*
 * Merges a canvas's pixel and text layers into terminal cells, compares cells by look, and encodes
 * the whole picture in as few bytes as its forms allow. ShownCell settles what each cell shows,
 * and both the conflict count and the encoder build on it. EncodeArt turns the shown cells into
 * steps, searches for the cheapest chain of colour pairs through them, walks that chain back, and
 * then writes the bytes. A canvas has no initial values of its own, so ClearCanvas must come
 * before drawing or encoding.
 */
#include "data/gen/canvas.h"

#include <cstring>
#include <vector>

#include "term/console.h"

// kStates is 16 foregrounds times 8 backgrounds, the colour pairs the encoder can be in. kInfinite
// marks a pair not reached yet; it is skipped before anything is added to it.
enum {
  kBlank = 32,
  kFullBlock = 219,
  kLowerHalf = 220,
  kLeftHalf = 221,
  kRightHalf = 222,
  kUpperHalf = 223,
  kAny = -1,  // a colour the cell does not show
  kStates = 16 * 8,
  kInfinite = 1 << 30,
};

void ClearCanvas(TArtCanvas& canvas, uint8_t clearAttr)
{
  canvas.ClearAttr = clearAttr;
  canvas.SettleClashes = false;
  for (int y = 0; y < kArtRows; y++)
    for (int x = 0; x < kArtCols; x++)
      canvas.Cells[y][x] = TArtCell{false, kBlank, clearAttr};
  // memset works here because a pixel is one byte: -1 fills it with 0xFF, which reads back as -1.
  memset(canvas.Pixels, kNoPixel, sizeof canvas.Pixels);
}

void SetPixel(TArtCanvas& canvas, int x, int y, int colour)
{
  if (x >= 0 && x < kArtCols && y >= 0 && y < kArtPixelRows)
    canvas.Pixels[y][x] = int8_t(colour);
}

int PixelAt(const TArtCanvas& canvas, int x, int y)
{
  if (x >= 0 && x < kArtCols && y >= 0 && y < kArtPixelRows)
    return canvas.Pixels[y][x];
  return kNoPixel;
}

void PutCell(TArtCanvas& canvas, int x, int y, uint8_t ch, uint8_t attr)
{
  // The mask drops the blink bit, so a background is 0 to 7 and fits a colour state.
  if (x >= 0 && x < kArtCols && y >= 0 && y < kArtRows)
    canvas.Cells[y][x] = TArtCell{true, ch, uint8_t(attr & 0x7F)};
}

// Unlike PixelAt, this does not check x and y; they must lie inside the canvas.
TShownCell ShownCell(const TArtCanvas& canvas, int x, int y, bool* conflict)
{
  if (conflict)
    *conflict = false;
  const TArtCell& cell = canvas.Cells[y][x];
  if (cell.Set)
    return TShownCell{true, cell.Ch, cell.Attr};
  // Cell row y covers pixel rows 2y and 2y + 1, so row 5 shows pixel rows 10 and 11.
  int top = canvas.Pixels[2 * y][x];
  int bottom = canvas.Pixels[2 * y + 1][x];
  if (top == kNoPixel && bottom == kNoPixel)
    return TShownCell{false, kBlank, canvas.ClearAttr};
  // The empty half of a half-covered cell takes the cleared background, so it blends with the
  // screen around it: with ClearAttr 0x17 that is colour 1.
  int clearBack = (canvas.ClearAttr >> 4) & 7;
  if (top == kNoPixel)
    top = clearBack;
  if (bottom == kNoPixel)
    bottom = clearBack;
  if (top == bottom) {
    // A dark colour can be a background, so a blank will do; a bright one can only be a foreground
    // and needs the full block.
    if (top < 8)
      return TShownCell{true, kBlank, uint8_t(top << 4 | top)};
    return TShownCell{true, kFullBlock, uint8_t(top)};
  }
  // The upper half block has the top as foreground and the bottom as background: 14 over 4 gives
  // 0x4E.
  if (bottom < 8)
    return TShownCell{true, kUpperHalf, uint8_t(bottom << 4 | top)};
  // With a bright bottom the roles swap: 1 over 12 becomes a lower half block in 0x1C.
  if (top < 8)
    return TShownCell{true, kLowerHalf, uint8_t(top << 4 | bottom)};
  if (conflict)
    *conflict = true;
  if (canvas.SettleClashes)
    return TShownCell{true, kFullBlock, uint8_t(top)};
  return TShownCell{true, kUpperHalf, uint8_t((bottom & 7) << 4 | top)};
}

int ColourConflicts(const TArtCanvas& canvas)
{
  int count = 0;
  for (int y = 0; y < kArtRows; y++)
    for (int x = 0; x < kArtCols; x++) {
      bool conflict = false;
      ShownCell(canvas, x, y, &conflict);
      count += conflict;
    }
  return count;
}

// One way to write a cell: the character and the colours it needs.
struct TCellForm {
  uint8_t Ch;
  int Fore;  // 0-15 or kAny
  int Back;  // 0-7 or kAny
};

// Every way of writing a cell that looks the same.
static int CellForms(uint8_t ch, uint8_t attr, TCellForm forms[4])
{
  int fore = attr & 15;
  int back = (attr >> 4) & 7;
  int n = 0;
  // These cells show a single colour; the range covers all four half blocks, 220 to 223. The blank
  // leaves the foreground free and the full block leaves the background free, so the encoder can
  // keep whichever colour is already set.
  if (ch == kBlank || (ch == kFullBlock && fore == back) ||
      (ch >= kLowerHalf && ch <= kUpperHalf && fore == back)) {
    forms[n++] = TCellForm{kBlank, kAny, back};
    forms[n++] = TCellForm{kFullBlock, back, kAny};
    return n;
  }
  if (ch == kFullBlock) {
    forms[n++] = TCellForm{kFullBlock, fore, kAny};
    if (fore < 8)
      forms[n++] = TCellForm{kBlank, kAny, fore};
    return n;
  }
  forms[n++] = TCellForm{ch, fore, back};
  uint8_t swapped = 0;
  if (ch == kUpperHalf)
    swapped = kLowerHalf;
  else if (ch == kLowerHalf)
    swapped = kUpperHalf;
  else if (ch == kLeftHalf)
    swapped = kRightHalf;
  else if (ch == kRightHalf)
    swapped = kLeftHalf;
  // The opposite half looks the same with the colours exchanged, which needs a foreground that can
  // be a background: 223 in 0x14 becomes 220 in 0x41.
  if (swapped != 0 && fore < 8)
    forms[n++] = TCellForm{swapped, back, fore};
  return n;
}

static void SplitLook(uint8_t ch, uint8_t attr, int& a, int& b, int& kind)
{
  // kind 0: one colour; 1: vertical halves (top a, bottom b);
  // 2: horizontal halves (left a, right b); 3: any other character.
  int fore = attr & 15;
  int back = (attr >> 4) & 7;
  kind = 3;
  a = fore;
  b = back;
  if (ch == kBlank) {
    kind = 0;
    a = b = back;
  } else if (ch == kFullBlock) {
    kind = 0;
    a = b = fore;
  } else if (ch == kUpperHalf || ch == kLowerHalf) {
    kind = 1;
    if (ch == kLowerHalf) {
      a = back;
      b = fore;
    }
  } else if (ch == kLeftHalf || ch == kRightHalf) {
    kind = 2;
    if (ch == kRightHalf) {
      a = back;
      b = fore;
    }
  }
  // Equal halves show one colour, so 223 in 0x44 matches a blank on background 4.
  if ((kind == 1 || kind == 2) && a == b)
    kind = 0;
}

bool SameLook(uint8_t ch1, uint8_t attr1, uint8_t ch2, uint8_t attr2)
{
  int a1, b1, k1, a2, b2, k2;
  SplitLook(ch1, attr1, a1, b1, k1);
  SplitLook(ch2, attr2, a2, b2, k2);
  if (k1 == 3 || k2 == 3)
    return ch1 == ch2 && (attr1 & 0x7F) == (attr2 & 0x7F);
  return k1 == k2 && a1 == a2 && b1 == b2;
}

// ---- Colour changes --------------------------------------------------

static int StateOf(int fore, int back)
{
  // Packs a pair into one index: 14 on 4 is 116, and dividing by 8 gives back 14, remainder 4.
  return fore * 8 + back;
}

// The escape sequence that takes the renderer from one colour pair to
// another: "1" only sets bright, "3x" keeps it, so a dark colour after a
// bright one needs the reset "0" first.
static std::string AnsiChange(int fore, int back, int toFore, int toBack)
{
  if (fore == toFore && back == toBack)
    return "";
  // With reset, the parameters are worked out from 7 on 0, the colours "0" leaves behind, instead
  // of the current pair.
  auto build = [&](bool reset) {
    int f = reset ? 7 : fore;
    int b = reset ? 0 : back;
    std::string params = reset ? "0" : "";
    auto add = [&](const std::string& p) {
      if (!params.empty())
        params += ';';
      params += p;
    };
    if (toFore >= 8 && f < 8)
      add("1");
    if ((toFore & 7) != (f & 7))
      add(std::string("3") + AnsiColourDigits[toFore & 7]);
    if (toBack != b)
      add(std::string("4") + AnsiColourDigits[toBack]);
    return "\x1b[" + params + "m";
  };
  std::string withReset = build(true);
  if (fore >= 8 && toFore < 8)
    return withReset;
  // A reset can win even when it is not needed: 4 on 1 to 7 on 0 takes eight bytes as "37;40" but
  // four as "0".
  std::string plain = build(false);
  return plain.size() <= withReset.size() ? plain : withReset;
}

// Codes 00 to 15 set the foreground and 16 to 23 the background, each on its own, so no reset is
// needed: 4 on 0 to 14 on 1 is |14|17.
static std::string PipeChange(int fore, int back, int toFore, int toBack)
{
  auto code = [](int n) { return std::string{'|', char('0' + n / 10), char('0' + n % 10)}; };
  std::string out;
  if (toFore != fore)
    out += code(toFore);
  if (toBack != back)
    out += code(16 + toBack);
  return out;
}

static std::string ColourChange(bool pipe, int state, int toState)
{
  if (pipe)
    return PipeChange(state / 8, state % 8, toState / 8, toState % 8);
  return AnsiChange(state / 8, state % 8, toState / 8, toState % 8);
}

// ---- Encoding --------------------------------------------------------

// One step of the output: a cell to write, a run of cleared cells, or the
// end of a row.
struct TStep {
  int Kind;  // 0 cell, 1 cleared run, 2 line end
  int Forms;
  TCellForm Form[4];
  int Run;
};

// What a step may turn into: the bytes it costs from a colour state.
struct TChoice {
  int Cost;
  int From;    // previous state
  int Option;  // form index, or for a run: 0 step over, 1 blanks
};

// The search asks for these lengths for many states at every step, so all 128 by 128 are measured
// once per code style and kept.
static int ChangeCost(bool pipe, int state, int toState)
{
  static int cache[2][kStates][kStates];
  static bool ready[2];
  if (!ready[pipe]) {
    for (int a = 0; a < kStates; a++)
      for (int b = 0; b < kStates; b++)
        cache[pipe][a][b] = int(ColourChange(pipe, a, b).size());
    ready[pipe] = true;
  }
  return cache[pipe][state][toState];
}

static std::string StepOver(int run)
{
  if (run == 1)
    return "\x1b[C";
  return "\x1b[" + std::to_string(run) + "C";
}

static std::vector<TStep> PlanSteps(const TArtCanvas& canvas)
{
  std::vector<TStep> steps;
  int lastRow = -1;
  for (int y = 0; y < kArtRows; y++)
    for (int x = 0; x < kArtCols; x++)
      if (ShownCell(canvas, x, y).Drawn)
        lastRow = y;
  // Rows below the last drawn one are left out, as are the undrawn cells at the end of a row. An
  // empty canvas leaves lastRow at -1 and gives no steps.
  for (int y = 0; y <= lastRow; y++) {
    int last = -1;
    for (int x = 0; x < kArtCols; x++)
      if (ShownCell(canvas, x, y).Drawn)
        last = x;
    int x = 0;
    while (x <= last) {
      TShownCell cell = ShownCell(canvas, x, y);
      if (!cell.Drawn) {
        int run = 0;
        // This needs no column check: the cell at last is drawn and lies to the right of every
        // hole reached here.
        while (!ShownCell(canvas, x + run, y).Drawn)
          run++;
        TStep step{};
        step.Kind = 1;
        step.Run = run;
        steps.push_back(step);
        x += run;
        continue;
      }
      TStep step{};
      step.Kind = 0;
      step.Forms = CellForms(cell.Ch, cell.Attr, step.Form);
      steps.push_back(step);
      x++;
    }
    if (y < lastRow) {
      TStep step{};
      step.Kind = 2;
      steps.push_back(step);
    }
  }
  return steps;
}

// The form chosen for one cell changes what later cells cost, so picking the cheapest cell by cell
// is not enough. The search keeps the cheapest way into each colour state after every step.
std::string EncodeArt(const TArtCanvas& canvas, bool pipe)
{
  std::vector<TStep> steps = PlanSteps(canvas);
  int clearBack = (canvas.ClearAttr >> 4) & 7;
  // Cheapest cost of every colour state after each step, and how it came.
  std::vector<std::vector<TChoice>> best(steps.size() + 1,
                                         std::vector<TChoice>(kStates, TChoice{kInfinite, -1, -1}));
  int start = StateOf(7, 0);  // the file begins with a reset
  best[0][start].Cost = 0;
  for (size_t i = 0; i < steps.size(); i++) {
    const TStep& step = steps[i];
    for (int s = 0; s < kStates; s++) {
      int cost = best[i][s].Cost;
      if (cost == kInfinite)
        continue;
      auto offer = [&](int to, int add, int option) {
        // On a tie the earlier offer stays, so the same canvas gives the same bytes each time.
        if (cost + add < best[i + 1][to].Cost)
          best[i + 1][to] = TChoice{cost + add, s, option};
      };
      if (step.Kind == 2) {
        offer(s, 1, 0);
      } else if (step.Kind == 1) {
        offer(s, int(StepOver(step.Run).size()), 0);
        // Writing blanks needs the cleared background but may keep any foreground. A run of 2
        // costs four bytes to step over, but two as blanks if the background is already right.
        int to = StateOf(s / 8, clearBack);
        offer(to, ChangeCost(pipe, s, to) + step.Run, 1);
      } else {
        for (int f = 0; f < step.Forms; f++) {
          const TCellForm& form = step.Form[f];
          // A colour the form does not show stays as it is, which costs nothing.
          int fore = form.Fore == kAny ? s / 8 : form.Fore;
          int back = form.Back == kAny ? s % 8 : form.Back;
          int to = StateOf(fore, back);
          offer(to, ChangeCost(pipe, s, to) + 1, f);
        }
      }
    }
  }
  // The file ends with the colours reset, so pick the end state with that.
  int end = -1;
  int endCost = kInfinite;
  for (int s = 0; s < kStates; s++) {
    if (best[steps.size()][s].Cost == kInfinite)
      continue;
    // The closing reset takes four bytes and is spared when the picture already ends in 7 on 0.
    int total = best[steps.size()][s].Cost + (s == start ? 0 : 4);
    if (total < endCost) {
      endCost = total;
      end = s;
    }
  }
  std::vector<int> states(steps.size() + 1);
  std::vector<int> options(steps.size());
  states[steps.size()] = end;
  // best[i] records how the state after step i was reached, so the path can only be read from the
  // end backwards.
  for (size_t i = steps.size(); i > 0; i--) {
    const TChoice& choice = best[i][states[i]];
    options[i - 1] = choice.Option;
    states[i - 1] = choice.From;
  }
  std::string out = "\x1b[0m";
  for (size_t i = 0; i < steps.size(); i++) {
    const TStep& step = steps[i];
    int from = states[i];
    int to = states[i + 1];
    if (step.Kind == 2) {
      out += '\n';
    } else if (step.Kind == 1) {
      if (options[i] == 0) {
        out += StepOver(step.Run);
      } else {
        out += ColourChange(pipe, from, to);
        out += std::string(step.Run, ' ');
      }
    } else {
      out += ColourChange(pipe, from, to);
      out += char(step.Form[options[i]].Ch);
    }
  }
  if (end != start)
    out += "\x1b[0m";
  return out;
}
