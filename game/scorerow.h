// One row of the top scorers as text: the cells the top scorers screen
// writes and the bulletins copy, so both always show the same table.
// Below the screen on the game's line; it uses only the mode numbers.
#pragma once

#include <cstdint>
#include <string>

#include "scores/scores.h"

// "Arcade", "Free", "Ten"; "?" for a mode no game has.
std::string ModeName(uint8_t mode);

// Columns of the list on the screen. A date of two-digit day and month
// has 8 characters, so the mode stands at 57, clear of it.
enum {
  kRankColumn = 8,
  kNameColumn = 12,
  kBbsColumn = 28,
  kDateColumn = 48,
  kModeColumn = 57,
  kCashColumn = 64,
  kRowLastColumn = 72,  // the cash's last digit
  kRowWidth = kRowLastColumn - kRankColumn + 1,
};

// The CP437 line above and below the list.
enum : uint8_t { kTopScorersRule = 196 };

// The heading over the list, starting at kRankColumn.
inline constexpr const char* kTopScorersHeading =
    "##  User            BBS                 Date     Mode       Cash";

// The cells of one rank, each as written at its column. Texts from the
// score file or a packet are made safe (no control byte); pipe codes stay
// plain text. A missing rank (no name, cash 0) is Blank: its rank alone.
struct TTopScorerRow {
  bool Blank = false;
  std::string Rank;  // two columns, right-aligned
  std::string Name;  // cut or padded to 12
  std::string Bbs;   // whole: past 20 characters it runs under the date
  std::string Date;
  std::string Mode;
  std::string Cash;  // with commas, right-aligned in 9, or its first 9
};

TTopScorerRow TopScorerRow(int rank, const TScoreRecord& entry);

// The row as the screen shows it from kRankColumn to kRowLastColumn: the
// cells written over blanks in their order, later ones over earlier ones.
std::string TopScorerLine(const TTopScorerRow& row);
