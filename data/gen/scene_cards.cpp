// The pay table page of the picture scripts: the small cards of its
// example hands, the large card, and the named drawings they are made of.
#include "data/gen/scene_script.h"

#include <cstring>

#include "game/cards.h"

enum { kMiniCardWidth = 5 };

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
  static const char* const kRanks[] = {"2", "3",  "4", "5", "6", "7", "8",
                                       "9", "10", "J", "Q", "K", "A"};
  for (int i = 0; i < 13; i++)
    if (r == kRanks[i]) {
      rank = i + 2;
      return true;
    }
  return false;
}

static std::string RankText(int rank)
{
  static const char* const kRanks[] = {"2", "3",  "4", "5", "6", "7", "8",
                                       "9", "10", "J", "Q", "K", "A"};
  return kRanks[rank - 2];
}

const TScript::TDrawing* FindDrawing(TScript& s, const std::string& name)
{
  for (const TScript::TDrawing& d : s.Drawings)
    if (d.Name == name)
      return &d;
  Fail(s, "no drawing " + name);
  return nullptr;
}

// A named drawing at pixel (x, y): '#' in the ink colour, '.' left as it
// is, other characters in their palette colours.
bool PaintDrawing(TScript& s, const TScript::TDrawing& d, int x, int y, int ink)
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
static bool ReadHand(TScript& s, const std::vector<std::string>& w, size_t first,
                     TExampleHand& hand)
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

bool DoHand(TScript& s, const std::vector<std::string>& w)
{
  int x, y;
  TExampleHand hand{};
  if (!NeedWords(s, w, 8) || !ToInt(s, w[1], x) || !ToInt(s, w[2], y) || !ReadHand(s, w, 3, hand))
    return false;
  return DrawHand(s, hand, x, y);
}

bool DoExample(TScript& s, const std::vector<std::string>& w)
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
bool DoPayTable(TScript& s, const std::vector<std::string>& w)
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
bool DoCard(TScript& s, const std::vector<std::string>& w)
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
