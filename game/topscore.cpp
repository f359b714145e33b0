#include "game/topscore.h"

#include "art/ansi.h"
#include "base/home.h"
#include "base/strutil.h"
#include "game/modes.h"
#include "scores/scores.h"
#include "term/boxes.h"
#include "term/console.h"
#include "term/pipe.h"

static const char kHorizontalLine = static_cast<char>(196);

// Columns of the list. A date of two-digit day and month has 8
// characters, so the mode stands at 57, clear of it.
enum {
  kRankColumn = 8,
  kNameColumn = 12,
  kBbsColumn = 28,
  kDateColumn = 48,
  kModeColumn = 57,
  kCashColumn = 64,
};

std::string ModeName(uint8_t mode)
{
  switch (mode) {
    case kModeArcade: return "Arcade";
    case kModeFree: return "Free";
    case kModeTen: return "Ten";
  }
  return "?";
}

void WriteCentred(const std::string& text, int row)
{
  MoveCursor(40 - static_cast<int>(text.size()) / 2, row);
  WritePipe(text);
}

// Text from the score file or from a packet, written where it stands in
// the colour in force: never a pipe code, never a control byte.
static void WriteCell(int x, int y, const std::string& text)
{
  MoveCursor(x, y);
  WriteText(SafeText(text));
}

void ShowTopScorers()
{
  TScoreRecord table[kScoreRanks];
  ReadScoreTable(table);

  TextAttribute = 0x17;
  ClearScreen();
  ShowAnsi(HomeDir + "files/joker.ans");
  DrawPanel(5, 3, 75, 20);
  WriteCentred(" |23|15Top Scorers ", 3);
  MoveCursor(8, 6);
  WritePipe("|08##  User            BBS                 Date     Mode       Cash");
  MoveCursor(8, 7);
  WritePipe("|00" + RepeatChar(kHorizontalLine, 65) + "|15");
  for (int r = 1; r <= kScoreRanks; r++) {
    const TScoreRecord& entry = table[r - 1];
    int row = r + 7;
    WriteCell(kRankColumn, row, RightAlign(IntToText(r), 2, ' '));
    // A missing rank is a blank row.
    if (entry.Name.empty() && entry.Cash == 0)
      continue;
    WriteCell(kNameColumn, row, FitText(entry.Name, 12, ' '));
    // A board name past 20 characters runs on under the later cells.
    WriteCell(kBbsColumn, row, entry.Bbs);
    WriteCell(kDateColumn, row, entry.Date);
    WriteCell(kModeColumn, row, ModeName(entry.Mode));
    WriteCell(kCashColumn, row, RightAlign(WithCommas(entry.Cash), 9, ' '));
  }
  MoveCursor(8, 18);
  WritePipe("|00" + RepeatChar(kHorizontalLine, 65));
  MoveCursor(26, 23);
  WritePipe("|17|14Press [|15ENTER|14] to continue");
  // Keys typed while a game ended, a command ran or the table was drawn
  // were typed before the table could be read.
  DropWaitingKeys();
  bool extended;
  ReadKey(extended);
}
