#include "game/start.h"

#include <ctime>

#include "art/ansi.h"
#include "base/home.h"
#include "base/random.h"
#include "base/strutil.h"
#include "door/f_Door.h"
#include "game/cards.h"
#include "game/menu.h"
#include "game/play.h"
#include "game/table.h"
#include "game/topscore.h"
#include "scores/config.h"
#include "scores/scores.h"
#include "term/boxes.h"
#include "term/console.h"
#include "term/input.h"
#include "term/pipe.h"

bool ConfirmPrompt(const std::string& text)
{
  WritePipe(text);
  return AskYesNo(CursorColumn() + 1, CursorRow(), TextAttribute, true);
}

std::string NameCharacters()
{
  std::string allowed;
  for (char ch = ' '; ch <= '~'; ch++)
    if (std::string("\"*<>?`|").find(ch) == std::string::npos)
      allowed += ch;
  return allowed;
}

void AskName()
{
  TextAttribute = 7;
  ClearScreen();
  DrawWindow(30, 6, 50, 11, 0);
  WriteAt(31, 7, 0x1F, "Enter Name:");
  const std::string allowed = NameCharacters();
  // Escape gives back the empty start text, so the field is offered again.
  do {
    MoveCursor(31, 9);
    DropInfo.Alias = InputLine("", allowed, 0, 18, 18, 15);
  } while (DropInfo.Alias.empty());
}

// "RESET": ask, delete the score file on Yes. The message ends in a pause,
// so the sysop can read it before the run ends.
static void ResetScores()
{
  if (!ConfirmPrompt("|CR|12Reset scores? "))
    return;
  EraseFile(ScoreFilePath());
  WritePipe("|CRScores have been reset|CR|CR");
  GetKey();
  WriteText("\r\n");
}

// A caller whose terminal takes no ANSI is asked before anything is drawn;
// a remote caller on a line that is no terminal gets ANSI all the same.
static const char* const kAsciiQuestion =
    "\r\nThis game draws its screens with ANSI colours and cursor moves.\r\n"
    "Your terminal is set up for plain text, so they may look garbled.\r\n"
    "Play anyway? (Y/N) ";
static const int kAsciiAnswerMs = 60000;

static void MeetTheLine()
{
  if (CallerWantsAscii() && !AskPlainYesNo(kAsciiQuestion, kAsciiAnswerMs))
    ConsoleQuit(0);
  if (CallerIsRemote())
    UseRemoteLine();
}

// The opening art, in HomeDir's "files" folder.
static const char* const kParentalArt = "parental.ans";
static const char* const kLogoArt = "logo.ans";

// Whole seconds of the clock, or BRENNICK_SEED when that is a number, so
// tests and benchmarks can replay a run.
static uint32_t StartSeed()
{
  uint32_t seed;
  if (SeedFromEnvironment(seed))
    return seed;
  return static_cast<uint32_t>(time(nullptr));
}

void BrennickMain(int argc, char** argv)
{
  InitConsole();
  TextAttribute = 7;
  ClearScreen();
  HomeDir = ProgramDir();
  // Before the word is looked at, so "TOP10" on a new installation shows
  // the placeholder table.
  if (!FileFound(ScoreFilePath()))
    CreateScoreFile();

  // The drop-file path is used as typed; only the word test is upper case.
  const std::string arg = argc > 1 ? argv[1] : "";
  const std::string word = UpperText(arg);
  if (word == "TOP10") {
    ShowTopScorers();
    ConsoleQuit(0);
  }
  if (word == "RESET") {
    ResetScores();
    ConsoleQuit(0);
  }

  if (word != "-L") {
    ReadDropFile(arg);
    MeetTheLine();
  } else
    DropInfo.SecurityLevel = 255;
  if (DropInfo.Alias.empty())
    AskName();

  StartTerminal();
  Randomize(StartSeed());
  TextAttribute = 7;
  ClearScreen();
  ReadConfig();
  ResetCurrentScore();
  if (word != "NOLOGO") {
    ShowAnsi(FilesPath(kParentalArt));
    Pause(1000);
    ClearScreen();
    ShowAnsi(FilesPath(kLogoArt));
    Pause(1000);
  }
  ClearHolds();

  MainMenu();
  TextAttribute = 7;
  ClearScreen();
  ConsoleQuit(0);
}
