#include "game/menu.h"

#include "art/TDF.h"
#include "art/ansi.h"
#include "base/strutil.h"
#include "game/play.h"
#include "game/table.h"
#include "game/topscore.h"
#include "base/command.h"
#include "scores/ibbs.h"
#include "scores/ibbs_import.h"
#include "scores/scores.h"
#include "term/boxes.h"
#include "term/console.h"
#include "term/limits.h"
#include "term/pipe.h"

TMenuItem MenuItems[kMenuItems + 1];

// Light bar state: the first entry shown in the window and the lit one.
static int MenuCount = kMenuItems;
static int MenuTop = 1;
static int MenuCurrent = 1;

enum { kWindowLines = 8, kMenuColumn = 31, kMenuFirstRow = 8, kMenuWidth = 19 };
enum {
  kItemArcade = 1,
  kItemFree,
  kItemTen,
  kItemHelp,
  kItemCards,
  kItemTopScores,
  kItemAbout,
  kItemExit,
};

static void FillMenuItems()
{
  static const char* const texts[kMenuItems + 1] = {
      "",       " Play Arcade", " Play Free", " Play Ten", " Help",
      " Cards", " Top Scores",  " About",     " Exit"};
  for (int n = 1; n <= kMenuItems; n++)
    MenuItems[n] = TMenuItem{texts[n], n};
}

void DrawMenuLine(int n, bool lit)
{
  const char* prefix = lit ? "|15|21" : "|08|23";
  WritePipeAt(kMenuColumn, n - MenuTop + kMenuFirstRow, 7,
              prefix + FitText(MenuItems[n].Text, kMenuWidth, ' '));
}

void DrawMenuPage()
{
  int current = MenuCurrent;
  for (int i = 0; i < kWindowLines; i++)
    DrawMenuLine(MenuTop + i, false);
  MenuCurrent = current;
  DrawMenuLine(MenuCurrent, true);
}

// Moves the light to entry n without redrawing the page.
static void MoveLight(int n)
{
  DrawMenuLine(MenuCurrent, false);
  MenuCurrent = n;
  DrawMenuLine(MenuCurrent, true);
}

static void HandleMenuKey(int code)
{
  switch (code) {
    case kKeyHome:
      MenuTop = 1;
      MenuCurrent = 1;
      DrawMenuPage();
      break;
    case kKeyEnd:
      MenuCurrent = MenuCount;
      if (MenuCount > kWindowLines)
        MenuTop = MenuCount - 7;
      DrawMenuPage();
      break;
    case kKeyUp:
      if (MenuCurrent > MenuTop) {
        MoveLight(MenuCurrent - 1);
      } else if (MenuTop > 1) {
        MenuTop--;
        MenuCurrent--;
        DrawMenuPage();
      }
      break;
    case kKeyPageUp:
      if (MenuTop - kWindowLines > 0) {
        MenuTop -= kWindowLines;
        MenuCurrent -= kWindowLines;
      } else {
        MenuTop = 1;
        MenuCurrent = 1;
      }
      DrawMenuPage();
      break;
    case kKeyDown:
      if (MenuCurrent >= MenuCount)
        break;
      if (MenuCurrent < MenuTop + 7) {
        MoveLight(MenuCurrent + 1);
      } else {
        MenuTop++;
        MenuCurrent++;
        DrawMenuPage();
      }
      break;
    case kKeyPageDown:
      if (MenuCount > kWindowLines) {
        if (MenuCount - 7 > MenuTop + kWindowLines) {
          MenuTop += 7;
          MenuCurrent += 7;
        } else {
          MenuTop = MenuCount - 7;
          MenuCurrent = MenuCount;
        }
        DrawMenuPage();
      } else {
        MoveLight(MenuCount);
      }
      break;
  }
}

int32_t RunLightbar()
{
  MenuTop = 1;
  MenuCurrent = 1;
  MenuCount = kMenuItems;
  DrawMenuPage();
  // The entries are on the screen only now: a key typed before them chose
  // nothing the caller could see.
  DropWaitingKeys();
  for (;;) {
    bool extended;
    int key = ReadKey(extended);
    if (extended)
      HandleMenuKey(key);  // an extended key's code is never a plain key here
    else if (key == kKeyEscape)
      return kMenuEscape;
    else if (key == kKeyEnter)
      return MenuCurrent;
    else if (key == 'U' || key == 'u')
      ShowStatus(CurrentScore, CallSecondsLeft());
  }
}

void ShowArtAndWait(const std::string& path)
{
  TextAttribute = 7;
  ClearScreen();
  ShowAnsi(path);
  MoveCursor(79, 24);
  DropWaitingKeys();
  bool extended;
  ReadKey(extended);
}

void DrawTitle(int x, int y, const std::string& text, uint8_t colour)
{
  ClearBanner();
  SetForeground(colour);
  LoadFont(FilesPath(kTitleFont));
  FontSpacing = 1;
  WriteFontText(x, y, text);
}

// The poker table with its backs, the title, and the panel opening
// downwards in three steps.
static void DrawMenuScreen()
{
  DrawTable();
  ClearBanner();
  DrawTitle(1, 2, "Brennick", 93);
  DrawPanel(30, 7, 50, 7);
  Pause(100);
  DrawPanel(30, 7, 50, 12);
  Pause(100);
  DrawPanel(30, 7, 50, 16);
  SetForeground(117);
  WriteCentred(" Main Menu ", 7);
}

// What the caller reads on the bottom row while a command runs longer
// than a second.
static const char* const kSendingNotice = "Sending scores...";
static const char* const kFetchingNotice = "Fetching scores...";

// While an upload or download command runs: a caller who hangs up, or a
// limit of the call that runs out, ends it, and one that takes longer than
// a second gets a notice on the bottom row until it ends.
static bool WatchCommand(int64_t elapsedMs)
{
  static std::string shown;
  if (elapsedMs >= 0 && CallEnding())
    return false;
  if (elapsedMs == 0) {
    shown.clear();
  } else if (elapsedMs < 0) {
    // A limit that ended the command draws its own notice over all.
    if (LimitEnded() != leNone || CallerGone())
      return true;
    if (!shown.empty())
      WritePipeAt(1, 25, 7, std::string(shown.size(), ' '));
    shown.clear();
  } else if (elapsedMs >= 1000 && shown.empty()) {
    shown = Importing ? kFetchingNotice : kSendingNotice;
    WritePipeAt(1, 25, 15, shown);
    FlushConsole();
  }
  return true;
}

void MainMenu()
{
  FillMenuItems();
  SetCommandWatch(WatchCommand);
  // What earlier games left unsent goes first, then what came in.
  bool imported = ExchangeAtStart();
  int32_t choice;
  do {
    DrawMenuScreen();
    // Written after the screen is drawn so the caller can read it.
    if (imported) {
      WritePipeAt(1, 25, 7, "|15New Scores from InterBBS imported!");
      imported = false;
    }
    choice = RunLightbar();
    switch (choice) {
      case kItemArcade:
      case kItemFree:
      case kItemTen:
        GameMode = static_cast<uint8_t>(choice - kItemArcade);
        PlayGame();
        break;
      case kItemHelp: ShowArtAndWait(FilesPath(kHelpArt)); break;
      case kItemCards: ShowArtAndWait(FilesPath(kCardsArt)); break;
      case kItemTopScores: ShowTopScorers(); break;
      case kItemAbout: ShowArtAndWait(FilesPath(kAboutArt)); break;
    }
  } while (choice != kItemExit);
  TextAttribute = 7;
  ClearScreen();
}
