#include "game/start.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "art/ansi.h"
#include "base/home.h"
#include "base/log.h"
#include "base/random.h"
#include "base/strutil.h"
#include "door/f_Door.h"
#include "game/bulletin.h"
#include "game/cards.h"
#include "game/menu.h"
#include "game/play.h"
#include "game/table.h"
#include "game/topscore.h"
#include "scores/config.h"
#include "scores/ibbs.h"
#include "scores/scores.h"
#include "term/boxes.h"
#include "term/console.h"
#include "term/input.h"
#include "term/limits.h"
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

// Blanks alone make no name: nothing would show in the top scorers.
static bool BlankName(const std::string& name)
{
  return name.find_first_not_of(' ') == std::string::npos;
}

void AskName()
{
  TextAttribute = 7;
  ClearScreen();
  DrawWindow(30, 6, 50, 11, 0);
  WriteAt(31, 7, 0x1F, "Enter Name:");
  const std::string allowed = NameCharacters();
  // Escape gives back the empty start text, and a name of blanks is no
  // name: the field is offered again.
  do {
    MoveCursor(31, 9);
    DropInfo.Alias = InputLine("", allowed, 0, 18, 18, 15);
  } while (BlankName(DropInfo.Alias));
}

// "RESET": ask, delete the score file on Yes. The message ends in a pause,
// so the sysop can read it before the run ends.
static void ResetScores()
{
  if (!ConfirmPrompt("|CR|12Reset scores? "))
    return;
  EraseFile(ScoreFilePath());
  LogEvent("reset: the score table was deleted");
  WriteBulletins();
  WritePipe("|CRScores have been reset|CR|CR");
  bool extended;
  ReadKey(extended);
  WriteText("\r\n");
}

// A caller whose terminal takes no ANSI is asked before anything is drawn;
// a remote caller on a line that is no terminal gets ANSI all the same.
static const char* const kAsciiQuestion =
    "\r\nThis game draws its screens with ANSI colours and cursor moves.\r\n"
    "Your terminal is set up for plain text, so they may look garbled.\r\n"
    "Play anyway? (Y/N) ";
static const int kAsciiAnswerMs = 60000;

// The line's kind for the log's start line, when it is not standard I/O.
static std::string LineKind;

// A telnet caller whose socket the BBS handed over is served on it: even
// the question below goes there.
static void MeetTheLine()
{
  if (DropInfo.CommType == kCommTelnet && UseSocketLine(DropInfo.CommHandle))
    LineKind = "socket " + IntToText(DropInfo.CommHandle) + " (telnet)";
  if (CallerWantsAscii() && !AskPlainYesNo(kAsciiQuestion, kAsciiAnswerMs))
    ConsoleQuit(0);
  if (CallerIsRemote())
    UseRemoteLine();
}

// The opening art, in HomeDir's "files" folder.
static const char* const kParentalArt = "parental.ans";
static const char* const kLogoArt = "logo.ans";

// Long enough to read kNotSetUpText before the BBS takes the screen back.
static const int kNotSetUpPause = 3000;

static std::string SetUpProblem()
{
  // Settings that cannot be read would be silent defaults (the export off).
  if (!ConfigProblem.empty())
    return ConfigProblem;
  std::string why = ScoreFileProblem();
  if (!why.empty() || !IbbsEnabled)
    return why;
  // An empty setting or a missing directory turns that direction of the
  // exchange off, as the import and the export see it; one that is there
  // must be writable.
  const struct {
    const std::string& Dir;
    const char* Direction;
  } dirs[] = {{IncomingDir, "import"}, {OutgoingDir, "export"}};
  for (const auto& [dir, direction] : dirs) {
    if (dir.empty())
      continue;
    if (!DirFound(dir) && access(dir.c_str(), F_OK) != 0 && errno == ENOENT) {
      LogWarning("packet directory " + dir + " not found: the " + direction + " is off");
      continue;
    }
    why = DirWriteProblem(dir);
    if (!why.empty())
      return "packet directory " + dir + ": " + why;
  }
  return "";
}

// A door that could not record a game (its table or packet directories
// not writable) plays none: the caller gets a sentence, the log the reason.
static void CheckSetUp()
{
  std::string why = SetUpProblem();
  if (why.empty())
    return;
  LogEvent("door not set up, no game played: " + why);
  WriteText(std::string(kNotSetUpText) + "\r\n");
  Pause(kNotSetUpPause);
  ConsoleQuit(kNotSetUpExit);
}

// BRENNICK_SEED, when it is a number, replays a run (tests and
// benchmarks); otherwise every run deals from a key of the system's own
// random source, so no two doors share a deck and no hand tells the next.
static void SeedTheDeal()
{
  uint32_t seed;
  if (SeedFromEnvironment(seed))
    Randomize(seed);
  else if (!RandomizeFromSystem())
    LogWarning("no random source in the system: the deal is keyed from the clock");
}

static const char* const kUsage =
    "Usage: brennick DROPFILE    play for the caller the drop file names\n"
    "       brennick -L          play locally: asks for a name, no time limit\n"
    "       brennick NOLOGO      skip the opening screens (also read as a drop file)\n"
    "       brennick TOP10       show the top scorers and exit\n"
    "       brennick RESET       ask, then delete the score table\n"
    "       brennick --bulletins write the top-ten bulletins now (the Bulletins setting)\n"
    "       brennick --help, -h  this text\n"
    "       brennick --version   the version\n"
    "\n"
    "Only the first word counts, in any letter case. --bulletins, --help and\n"
    "--version begin with \"--\", as no drop-file path a BBS passes does. A\n"
    "drop file whose own name is door32.sys (in any letter case) is read as\n"
    "door32.sys (11 lines); any other name as DOOR.SYS (52 lines). Without an\n"
    "alias in it, the door asks for a name. The caller's terminal is standard\n"
    "input and output, or the socket a door32.sys of comm type 2 names.\n"
    "\n"
    "Settings are read from brennick.ini beside the program; events go to\n"
    "brennick.log beside it (the Log setting).\n"
    "\n"
    "Environment:\n"
    "  BRENNICK_CHARSET=utf8     send UTF-8 instead of code page 437\n"
    "  BRENNICK_PAUSE_PERCENT=N  scale pauses and animations, 0 to 100 (100)\n"
    "  BRENNICK_MINUTE_MS=N      the limits' minute in ms, 100 to 60000 (60000), for tests\n"
    "  BRENNICK_SETTLE_MS=N      how long a packet must rest before it is read, in ms,\n"
    "                            0 to 3000 (3000), for tests\n"
    "  BRENNICK_SEED=N           the random seed, to replay a game\n"
    "\n"
    "Exit codes:\n"
    "  0    every end of a call: the caller left, hung up, or ran into a limit\n"
    "  1    the door is not set up (it cannot write its table): see the log;\n"
    "       for --bulletins: they are off, or could not be written\n"
    "  217  the score file or a packet could not be read or written: see the log\n";

// The bulletins follow every change of the table, whoever made it.
static void TableChanged()
{
  WriteBulletins();
}

// The settings and the log first, so that the log holds every run-time
// error and the limits hold from the first question on; then a new table
// when there is none, so "TOP10" on a new installation shows the
// placeholder table. Where none can be made, a game start says so
// (CheckSetUp).
static void OpenInstallation()
{
  HomeDir = ProgramDir();
  ReadConfig();
  LogOpen(LogFilePath());
  for (const std::string& warning : ConfigWarnings)
    LogWarning(warning);
  SetScoreTableHook(TableChanged);
  if (!FileFound(ScoreFilePath()) && ScoreFileProblem().empty())
    CreateMissingScoreFile();
}

// "--bulletins": writes the bulletins at once, for a sysop who sets them
// up, and says where; before the console starts, so the terminal is left
// as it is. A word of two dashes, as no drop-file path a BBS passes is.
static void AnswerBulletinWord(const std::string& word)
{
  if (word != "--BULLETINS")
    return;
  OpenInstallation();
  const std::string dir = BulletinDirPath();
  if (dir.empty()) {
    std::fprintf(stderr, "Bulletins are off: set Bulletins= in [Main] of %s%s\n", HomeDir.c_str(),
                 kConfigFileName);
    std::exit(kNotSetUpExit);
  }
  if (!WriteBulletins()) {
    std::fprintf(stderr, "Bulletins not written to %s: see the log\n", dir.c_str());
    std::exit(kNotSetUpExit);
  }
  LogEvent("bulletins: written to " + dir);
  std::printf("Bulletins written to %s: %s, %s, %s\n", dir.c_str(), kBulletinAnsiName,
              kBulletinAsciiName, kBulletinHtmlName);
  std::exit(0);
}

// "--help", "-h" and "--version": text on standard output and exit 0,
// before the console starts, so the terminal is left as it is.
static void AnswerInfoWord(const std::string& word)
{
  if (word == "--HELP" || word == "-H") {
    std::printf("Brennick %s, five-card draw poker for a BBS.\n\n%s", BRENNICK_VERSION, kUsage);
    std::exit(0);
  }
  if (word == "--VERSION") {
    std::printf("brennick %s\n", BRENNICK_VERSION);
    std::exit(0);
  }
}

// The log's first line of a play run: the drop file and its kind, the
// terminal's size and character set.
static std::string StartLine(const std::string& word, const std::string& arg, bool dropRead)
{
  std::string from;
  if (word == "-L")
    from = "local (-L)";
  else if (!dropRead)
    from = arg.empty() ? "no drop file" : "no drop file at " + arg;
  else
    from = std::string(IsDoor32Name(arg) ? "door32.sys" : "DOOR.SYS") + " " + arg;
  if (!LineKind.empty())
    from += ", " + LineKind;
  return "start: " + from + ", terminal " + IntToText(ScreenWidth()) + "x" +
         IntToText(ScreenHeight()) + ", " + (Utf8Output() ? "utf8" : "cp437");
}

// The limits from the settings: inactivity always, the drop file's time
// left when one was read and TimeLimit asks for it. A drop file without a
// time (0 or less) sets no limit.
static void SetLimits(bool dropRead)
{
  SetInactivityLimit(InactivityMinutes);
  SetCallTimeLeft(dropRead && UseTimeLimit ? DropInfo.TimeLeft : 0);
}

void BrennickMain(int argc, char** argv)
{
  AnswerInfoWord(UpperText(argc > 1 ? argv[1] : ""));
  AnswerBulletinWord(UpperText(argc > 1 ? argv[1] : ""));
  InitConsole();
  TextAttribute = 7;
  ClearScreen();
  OpenInstallation();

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

  bool dropRead = word != "-L" && FileFound(arg);
  if (word != "-L") {
    ReadDropFile(arg);
    MeetTheLine();
  } else
    DropInfo.SecurityLevel = 255;
  LogSetCaller(DropInfo.NodeNumber, DropInfo.Alias);
  LogEvent(StartLine(word, arg, dropRead));
  SetLimits(dropRead);
  if (BlankName(DropInfo.Alias)) {
    AskName();
    LogSetCaller(DropInfo.NodeNumber, DropInfo.Alias);
  }

  StartTerminal();
  SeedTheDeal();
  TextAttribute = 7;
  ClearScreen();
  CheckSetUp();
  // Results an earlier run recorded and could not finish are ranked and
  // sent before anything new.
  RecoverResults();
  ResetCurrentScore();
  if (word != "NOLOGO") {
    ShowAnsi(FilesPath(kParentalArt));
    Pause(1000);
    ClearScreen();
    ShowAnsi(FilesPath(kLogoArt));
    Pause(1000);
    // Keys typed during the opening art were typed at no menu.
    DropWaitingKeys();
  }
  ClearHolds();

  MainMenu();
  LogEvent("exit: the caller left the door");
  TextAttribute = 7;
  ClearScreen();
  ConsoleQuit(0);
}
