/*
 * Builds a top scorers row in two steps: a score record becomes text cells, then the cells are
 * laid over a line of blanks.
 */
#include "game/scorerow.h"

#include <algorithm>

#include "base/strutil.h"
#include "game/modes.h"

std::string ModeName(uint8_t mode)
{
  switch (mode) {
    case kModeArcade: return "Arcade";
    case kModeFree: return "Free";
    case kModeTen: return "Ten";
  }
  return "?";
}

TTopScorerRow TopScorerRow(int rank, const TScoreRecord& entry)
{
  TTopScorerRow row;
  row.Rank = RightAlign(IntToText(rank), 2, ' ');
  // Both must be missing: a named entry with cash 0 still gets its full row.
  row.Blank = entry.Name.empty() && entry.Cash == 0;
  if (row.Blank)
    return row;
  row.Name = SafeText(FitText(entry.Name, 12, ' '));
  row.Bbs = SafeText(entry.Bbs);
  row.Date = SafeText(entry.Date);
  row.Mode = ModeName(entry.Mode);
  row.Cash = RightAlign(WithCommas(entry.Cash), 9, ' ');
  return row;
}

// text at column x of a line that starts at kRankColumn, cut at its end.
static void Place(std::string& line, int x, const std::string& text)
{
  // Column 12 is offset 4. An x left of kRankColumn wraps to a huge size_t, which the next test
  // rejects.
  size_t at = static_cast<size_t>(x - kRankColumn);
  if (at >= line.size())
    return;
  // Cash at offset 56 of 65 has room for 9 characters.
  size_t n = std::min(text.size(), line.size() - at);
  line.replace(at, n, text, 0, n);
}

std::string TopScorerLine(const TTopScorerRow& row)
{
  std::string line(kRowWidth, ' ');
  Place(line, kRankColumn, row.Rank);
  if (row.Blank)
    return line;
  Place(line, kNameColumn, row.Name);
  Place(line, kBbsColumn, row.Bbs);
  Place(line, kDateColumn, row.Date);
  Place(line, kModeColumn, row.Mode);
  Place(line, kCashColumn, row.Cash);
  return line;
}
