#include "game/topscore.h"

#include "art/ansi.h"
#include "base/home.h"
#include "base/strutil.h"
#include "game/scorerow.h"
#include "scores/scores.h"
#include "term/boxes.h"
#include "term/console.h"
#include "term/pipe.h"

void WriteCentred(const std::string& text, int row)
{
  MoveCursor(40 - static_cast<int>(text.size()) / 2, row);
  WritePipe(text);
}

// A cell of the list (already made safe), written where it stands in the
// colour in force: never read for pipe codes.
static void WriteCell(int x, int y, const std::string& text)
{
  MoveCursor(x, y);
  WriteText(text);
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
  WritePipe(std::string("|08") + kTopScorersHeading);
  MoveCursor(8, 7);
  WritePipe("|00" + RepeatChar(static_cast<char>(kTopScorersRule), kRowWidth) + "|15");
  for (int r = 1; r <= kScoreRanks; r++) {
    TTopScorerRow row = TopScorerRow(r, table[r - 1]);
    int y = r + 7;
    WriteCell(kRankColumn, y, row.Rank);
    if (row.Blank)
      continue;
    WriteCell(kNameColumn, y, row.Name);
    // A board name past 20 characters runs on under the later cells.
    WriteCell(kBbsColumn, y, row.Bbs);
    WriteCell(kDateColumn, y, row.Date);
    WriteCell(kModeColumn, y, row.Mode);
    WriteCell(kCashColumn, y, row.Cash);
  }
  MoveCursor(8, 18);
  WritePipe("|00" + RepeatChar(static_cast<char>(kTopScorersRule), kRowWidth));
  MoveCursor(26, 23);
  WritePipe("|17|14Press [|15ENTER|14] to continue");
  // Keys typed while a game ended, a command ran or the table was drawn
  // were typed before the table could be read.
  DropWaitingKeys();
  bool extended;
  ReadKey(extended);
}
