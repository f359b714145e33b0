/*
 * Drives the installed door in a terminal and checks what it shows, sends and stores, with a
 * replay by the card engine giving the expected hands and scores. Seed ties the two together:
 * Start passes it to the door in the environment and ReplayGame takes the same one, so it must be
 * set before Start. BeginGame empties Masks, Draw appends each hold, and the Game replayed from
 * them is what ExpectTable compares with the terminal. An ASSERT that fails leaves just the helper
 * it stands in, so a caller runs on unless it asks HasFatalFailure. The free functions ahead of
 * the fixture read the log, the raw output stream and art files.
 */
#include "tests/acceptance.h"

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "art/ansi.h"
#include "base/home.h"
#include "base/testing/tempdir.h"
#include "game/play.h"
#include "game/table.h"
#include "term/console.h"
#include "tests/kit/vt.h"

namespace accept {

void ExpectPlaceholderTable(const std::vector<TScoreRow>& rows)
{
  // Fatal, because the next line indexes rows[0].
  ASSERT_EQ(rows.size(), 10u) << "not a whole score table";
  EXPECT_EQ(rows[0].Cash, 100);
  for (const TScoreRow& r : rows) {
    EXPECT_EQ(r.Name, "Empty");
    EXPECT_EQ(r.Bbs, "Local");
    EXPECT_EQ(r.Date, Today());
    EXPECT_EQ(r.Mode, kModeArcade);
    EXPECT_GE(r.Cash, 0);
    EXPECT_LE(r.Cash, 100);
  }
}

void ExpectCharset(bool utf8)
{
  const std::string& out = ProgramOutput();
  // Character 220 is the single byte DC in CP437 and the three bytes E2 96 84 in UTF-8. Neither
  // form contains the other, so finding one and missing the other tells which character set was
  // sent.
  const std::string halfBlock = Cp437ToUtf8(220);
  if (utf8) {
    EXPECT_TRUE(ValidUtf8(out)) << "the stream to a UTF-8 terminal is not UTF-8";
    EXPECT_NE(out.find(halfBlock), std::string::npos);
    EXPECT_EQ(out.find('\xDC'), std::string::npos) << "a raw CP437 block reached a UTF-8 terminal";
  } else {
    EXPECT_NE(out.find('\xDC'), std::string::npos);
    EXPECT_EQ(out.find(halfBlock), std::string::npos) << "UTF-8 reached a CP437 terminal";
  }
}

std::vector<TLogLine> ReadLog(const fs::path& log)
{
  std::vector<TLogLine> lines;
  std::istringstream in(ReadFile(log));
  // The caller's group is lazy and ends at the first ": ", so an event may hold colons itself:
  // "... node 1 pid 42 Ann: left: ok" gives the caller "Ann" and the event "left: ok".
  const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node (\d+) pid (\d+) (.*?): (.*))");
  std::string text;
  while (std::getline(in, text)) {
    std::smatch m;
    if (!std::regex_match(text, m, line)) {
      ADD_FAILURE() << "not a log line: " << text;
      // A bad line fails the test but is left out of the result, so the lines after it are still
      // read and checked.
      continue;
    }
    lines.push_back({std::stoi(m[1]), std::stoi(m[2]), m[3], m[4]});
  }
  return lines;
}

std::vector<std::string> LogEvents(const fs::path& log, int node, const std::string& caller)
{
  std::vector<std::string> events;
  for (const TLogLine& l : ReadLog(log)) {
    EXPECT_EQ(l.Node, node) << l.Event;
    EXPECT_TRUE(l.Caller == caller || l.Caller == "-") << l.Event;
    events.push_back(l.Event);
  }
  return events;
}

bool ValidUtf8(const std::string& s)
{
  size_t i = 0;
  while (i < s.size()) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    // The lead byte tells how many continuation bytes follow. A continuation byte in the lead's
    // place, or F8 and above, gives -1.
    int more = c < 0x80             ? 0
               : (c & 0xE0) == 0xC0 ? 1
               : (c & 0xF0) == 0xE0 ? 2
               : (c & 0xF8) == 0xF0 ? 3
                                    : -1;
    // C0 and C1 could only begin a two-byte form of a character below 80 hex, which UTF-8 forbids.
    if (more < 0 || (more == 1 && c < 0xC2))
      return false;
    // The length is tested before the byte is read, so a sequence cut off by the end of the string
    // returns false.
    for (int k = 1; k <= more; k++)
      if (i + k >= s.size() || (static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80)
        return false;
    i += more + 1;
  }
  return true;
}

std::string Base64Decode(const std::string& text)
{
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each character adds six bits at the low end, and a byte is taken as soon as eight are waiting;
  // count is the number not yet taken. "TW" is 19 and 22, so bits is 1238 and count 12; count
  // drops to 4 and 1238 >> 4 is 77, 'M'. Taken bits stay above count, where the mask with FF hides
  // them.
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    size_t v = kAlphabet.find(c);
    // Padding and line ends add no bits. What remains in bits at the end is less than a byte and
    // is dropped.
    if (c == '=' || v == std::string::npos)
      continue;
    bits = bits << 6 | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

TScreen RenderArt(const std::vector<fs::path>& paths)
{
  ConsoleTestBegin(80, 25);
  ResetAnsiModule();
  TextAttribute = 7;
  ClearScreen();
  for (size_t i = 0; i < paths.size(); i++) {
    if (i > 0)
      ClearScreen();
    ShowAnsi(paths[i].string());
  }
  TScreen s = ConsoleScreen();
  ConsoleTestEnd();
  return s;
}

// A stream with k clears gives k + 1 calls of see(), so one without a clear still gives one. The
// same terminal is fed throughout, so colours and cursor carry over from one piece to the next.
void ScreensBeforeClears(bool utf8, const std::function<void(const TScreen&)>& see)
{
  const std::string& out = ProgramOutput();
  const std::string clear = "\x1b[2J";
  TVt* vt = VtOpen(80, 25);
  TScreen s;
  size_t from = 0;
  for (;;) {
    size_t at = out.find(clear, from);
    VtFeed(vt, out.substr(from, (at == std::string::npos ? out.size() : at) - from), !utf8);
    VtSnapshot(vt, s);
    see(s);
    if (at == std::string::npos)
      break;
    // The clear is fed after the snapshot; fed with the piece before it, it would wipe the picture
    // see() is to be shown. It is plain ASCII, so it needs no CP437 conversion.
    VtFeed(vt, clear, false);
    from = at + clear.size();
  }
  VtClose(vt);
}

std::string CharsetName(const ::testing::TestParamInfo<bool>& info)
{
  return info.param ? "Utf8" : "Cp437";
}

// ---- The fixture ---------------------------------------------------------------

void TDoorTest::SetUp()
{
  ASSERT_FALSE(BrennickPath().empty()) << "BRENNICK_BIN is not set";
  ASSERT_FALSE(Temp.Path.empty());
  Home = Temp.Path / "bbs";
  Work = Temp.Path / "work";
  fs::create_directories(Work);
  // Ini() is virtual, so a derived fixture's settings are in place before its test starts the
  // door.
  ASSERT_TRUE(MakeInstall(Home, BrennickPath(), Ini()));
}

void TDoorTest::TearDown()
{
  // Runs after a failed test too, so a door left in mid-game does not outlive it. Flows that
  // already stopped the door come through here again.
  StopProgram();
}

std::string TDoorTest::Ini()
{
  return "";
}

int LimitTestMinuteMs()
{
  const char* set = getenv("BRENNICK_TEST_MINUTE_MS");
  // Unset and empty both mean the default. Text that does not begin with a number makes stoi
  // throw.
  if (set && *set)
    return std::stoi(set);
  return UnderEmulator() ? 20000 : 6000;
}

bool TDoorTest::Start(const std::vector<std::string>& args, int pausePercent, const fs::path& home)
{
  TPtyOptions options;
  options.Utf8 = Utf8();
  options.PausePercent = pausePercent;
  options.WorkDir = Work.string();
  options.Env = {"BRENNICK_SEED=" + std::to_string(Seed)};
  if (MinuteMs > 0)
    options.Env.push_back("BRENNICK_MINUTE_MS=" + std::to_string(MinuteMs));
  // An empty home stands for the fixture's own installation.
  return StartProgram(((home.empty() ? Home : home) / "brennick").string(), args, options);
}

bool TDoorTest::Sent(const std::string& text)
{
  return ProgramOutput().find(text) != std::string::npos;
}

std::string TDoorTest::PadTo(std::string s, size_t n)
{
  // Cuts as well as pads: to 12 columns, "<script>alert(1)</script>" becomes "<script>aler", as a
  // name column would show it.
  s.resize(n, ' ');
  return s;
}

void TDoorTest::AnswerName(const std::string& name)
{
  ASSERT_TRUE(WaitForText("Enter Name:", TimeoutMs(5000))) << Shown();
  ASSERT_TRUE(KeysWhenIdle(name + kEnter));
}

void TDoorTest::ExpectMenu()
{
  ASSERT_TRUE(WaitForText(" Main Menu ", TimeoutMs(10000))) << Shown();
  ASSERT_TRUE(WaitIdle()) << Shown();
  static const char* const kEntries[8] = {" Play Arcade", " Play Free",  " Play Ten", " Help",
                                          " Cards",       " Top Scores", " About",    " Exit"};
  for (int n = 1; n <= 8; n++) {
    std::string want = kEntries[n - 1];
    // Padded to the whole width of the bar, so that leftovers behind a short entry are noticed.
    want.resize(19, ' ');
    EXPECT_EQ(ScreenRow(n + 7).substr(30, 19), want) << "row " << n + 7;
    EXPECT_TRUE(CellLooks(31, n + 7, n == 1 ? 0x5F : 0x78)) << "row " << n + 7;
  }
  EXPECT_EQ(ScreenRow(7).substr(34, 11), " Main Menu ");
}

// Counts from the first entry, where ExpectMenu found the light bar: n = 3 sends Down twice and
// then Enter, n = 1 just Enter.
void TDoorTest::ChooseMenu(int n)
{
  std::string keys;
  for (int i = 1; i < n; i++)
    keys += kDown;
  ASSERT_TRUE(KeysWhenIdle(keys + kEnter));
}

void TDoorTest::ExitFromMenu()
{
  ExpectMenu();
  ASSERT_TRUE(KeysWhenIdle(kEnd + kEnter));
  ASSERT_TRUE(WaitForExit(TimeoutMs(5000))) << Shown();
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_TRUE(TerminalAsAtStart());
  // Nothing but blanks and line ends may be left on the screen.
  EXPECT_EQ(ScreenText().find_first_not_of(" \n"), std::string::npos) << Shown();
  EXPECT_EQ(ProgramErrors(), "");
}

// win must be a hold for the current Seed, as FirstWin returns it. The game is left after that one
// draw, so no later hand changes the score.
void TDoorTest::PlayOneWin(const fs::path& home, const std::string& name, int win)
{
  ASSERT_TRUE(Start({"-L"}, 0, home));
  AnswerName(name);
  ExpectMenu();
  BeginGame(kModeArcade);
  Draw(win);
  ASSERT_TRUE(KeysWhenIdle(kEscape));
  ASSERT_TRUE(KeysWhenIdle("Y"));
  ASSERT_TRUE(WaitForText("Top Scorers", TimeoutMs(10000))) << Shown();
  ASSERT_TRUE(WaitIdle());
  SendKeys(kEnter);
  ExitFromMenu();
  StopProgram();
}

void TDoorTest::VisitMenu(const fs::path& home)
{
  ASSERT_TRUE(Start({"-L"}, 0, home));
  AnswerName("Sysop");
  ExpectMenu();
  ExitFromMenu();
  StopProgram();
}

void TDoorTest::ExpectStatusLines(const std::string& name, const std::string& bbs, int32_t cash)
{
  EXPECT_EQ(ScreenRow(1), PadTo("Name : " + name));
  EXPECT_EQ(ScreenRow(2), PadTo("BBS  : " + bbs));
  EXPECT_EQ(ScreenRow(3), PadTo("Last : " + Today()));
  EXPECT_EQ(ScreenRow(4), PadTo("Cash : " + std::to_string(cash)));
}

void TDoorTest::ExpectStatus(const std::string& name, const std::string& bbs, int32_t cash)
{
  // A picture taken while the door still draws would differ from the one taken after the status
  // screen closes.
  ASSERT_TRUE(WaitIdle());
  TScreen before = TerminalScreen();
  SendKeys("U");
  ASSERT_TRUE(WaitForText("Cash : ", TimeoutMs(5000))) << Shown();
  ASSERT_TRUE(WaitIdle());
  ExpectStatusLines(name, bbs, cash);
  SendKeys("x");
  ASSERT_TRUE(WaitIdle());
  TScreen after = TerminalScreen();
  CellOf(after, 79, 24) = CellOf(before, 79, 24);
  EXPECT_EQ(ScreenDifferences(before, after), "") << Shown();
}

void TDoorTest::BeginGame(int mode)
{
  Mode = mode;
  Masks.clear();
  Game = ReplayGame(Seed, mode, Masks);
  // Modes count from 0 and menu entries from 1.
  ChooseMenu(mode + 1);
  ExpectTable();
}

void TDoorTest::ExpectTable()
{
  ASSERT_TRUE(WaitIdle()) << Shown();
  ExpectCards(Game.Cards);
  if (Mode == kModeFree) {
    EXPECT_EQ(ScreenRow(2).substr(2, 10), "Free Mode ");
  } else {
    EXPECT_EQ(ScreenRow(2).substr(2, 10), PadTo("Hands: " + std::to_string(Game.HandsLeft), 10));
  }
  if (Mode == kModeArcade) {
    std::string target = std::to_string(ImageTarget(Game.ImageLevel));
    EXPECT_EQ(ScreenRow(3).substr(2, 10), "Next Image");
    // Right-aligned in ten columns: a target of 500 is seven blanks and then "500".
    EXPECT_EQ(ScreenRow(4).substr(2, 10), std::string(10 - target.size(), ' ') + target);
  }
  if (Mode == kModeTen) {
    EXPECT_EQ(ScreenRow(3).substr(2, 8), "Ten Mode");
  }
  EXPECT_EQ(ScreenRow(7).substr(2, 6), "Score:");
}

// Draws the wanted faces with the door's own DrawCardFace in the memory console and compares them
// with the terminal. Slots run from 1 to 5, so cards[0] is not used.
void TDoorTest::ExpectCards(const Card* cards)
{
  ConsoleTestBegin(80, 25);
  HomeDir = Home.string() + "/";
  TextAttribute = 7;
  ClearScreen();
  for (int slot = 1; slot <= 5; slot++)
    DrawCardFace(CardColumn[slot], kCardTop, cards[slot].Rank, cards[slot].Suit);
  TScreen want = ConsoleScreen();
  ConsoleTestEnd();
  TScreen got = TerminalScreen();
  // Outside the cards the wanted cells are copied over the real ones, so the comparison covers
  // just the nine rows from kCardTop and columns 4 to 73, counted from 0. The score panel and the
  // rest of the table are ignored.
  for (int y = 0; y < 25; y++)
    for (int x = 0; x < 80; x++)
      if (y < kCardTop - 1 || y > kCardTop + 7 || x < 4 || x > 73)
        CellOf(got, x, y) = CellOf(want, x, y);
  EXPECT_EQ(ScreenDifferences(want, got), "")
      << "the hand the card engine dealt for seed " << Seed << "\n"
      << Shown();
}

void TDoorTest::Draw(int mask)
{
  // A search that found no hold gives -1, which stops here before it becomes keys.
  ASSERT_GE(mask, 0);
  ASSERT_TRUE(KeysWhenIdle(DrawKeys(mask))) << Shown();
  // Recorded once the keys have gone out, then the whole game is replayed from the seed. Masks
  // must therefore hold every draw in order, or Game parts from what the door shows.
  Masks.push_back(mask);
  Game = ReplayGame(Seed, Mode, Masks);
  ASSERT_TRUE(WaitIdle()) << Shown();
}

void TDoorTest::LoseToTheEnd()
{
  // If Draw fails before it records its hold, Game.Over stays false; without the HasFatalFailure
  // test the loop would not end.
  while (!Game.Over && !HasFatalFailure()) {
    int mask = HoldPaying(Seed, Mode, Masks, 0);
    // Where no hold loses, nothing is held and the hand may pay; Game follows that score too.
    Draw(mask >= 0 ? mask : 0);
    // After the last draw there is no table waiting for keys.
    if (!Game.Over)
      ExpectTable();
  }
}

int TDoorTest::FirstWin()
{
  int mask = -1;
  // Changes Seed, so call this before Start. The upper bound is one below the first picture's
  // target.
  Seed = SeedWithFirstWin(100, ImageTarget(0) - 1, &mask);
  // ASSERT cannot be used in a function that returns a value; a -1 returned from here is stopped
  // by Draw.
  EXPECT_GE(mask, 0);
  return mask;
}

void TDoorTest::ExpectEnteredTable(const std::string& name, int32_t cash, const std::string& bbs,
                                   const std::string& mode)
{
  ASSERT_TRUE(WaitForText("Top Scorers", TimeoutMs(5000))) << Shown();
  ASSERT_TRUE(WaitIdle());
  // Rank 1 stands on row 8. Cash is right-aligned in nine columns, so 250 is six blanks and "250".
  EXPECT_EQ(ScreenRow(8).substr(11, 12), PadTo(name, 12));
  EXPECT_EQ(ScreenRow(8).substr(27, bbs.size()), bbs);
  EXPECT_EQ(ScreenRow(8).substr(56, mode.size()), mode);
  std::string c = std::to_string(cash);
  EXPECT_EQ(ScreenRow(8).substr(63, 9), std::string(9 - c.size(), ' ') + c);
  // Leaves the score screen, so the caller goes on from the menu.
  SendKeys(kEnter);
}

void TDoorTest::PlayUntilTheLineTakesNoOutput(TWire wire, int minuteMs)
{
  Seed = 1;
  // Takes the first seed whose hand scores nothing when no card is held, which is the draw made
  // below with DrawKeys(0).
  while (ReplayGame(Seed, kModeArcade, {0}).Score != 0)
    Seed++;
  TPtyOptions options;
  options.Utf8 = Utf8();
  options.WorkDir = Work.string();
  options.Wire = wire;
  options.OutPipeBytes = 4096;
  options.PausePercent = 100;
  options.Env = {"BRENNICK_SEED=" + std::to_string(Seed),
                 "BRENNICK_MINUTE_MS=" + std::to_string(minuteMs)};
  ASSERT_TRUE(StartProgram((Home / "brennick").string(), {"door32.sys"}, options));
  ExpectMenu();
  Mode = kModeArcade;
  Masks.clear();
  Game = ReplayGame(Seed, Mode, Masks);
  // Enter on the first entry, instead of BeginGame, whose check of the table would come before the
  // wait for the score panel.
  ASSERT_TRUE(KeysWhenIdle(kEnter));
  // The score panel comes last of the deal: with pauses, a quiet moment is
  // no sign of a wait for a key.
  ASSERT_TRUE(WaitForText("Score:", TimeoutMs(10000))) << Shown();
  // Reads on after the panel's first text, so that the rest of the deal is on the screen before
  // the table is checked.
  PumpOutput(TimeoutMs(500));
  ExpectTable();
  // From here on nobody reads.
  SendKeys(DrawKeys(0));
  auto blocked = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitForExitUnread(minuteMs + TimeoutMs(5000)));
  // Allows 100 ms for the two clocks: with a minute of 6000 ms the door must hold out for at least
  // 5900. An earlier exit would have another cause than the limit.
  EXPECT_GE(MsSince(blocked), minuteMs - 100);
  EXPECT_EQ(ExitCode(), 0);
}

void TDoorTest::ExpectRecordedFirst(const std::vector<TScoreRow>& before, const TScoreRow& record)
{
  std::vector<TScoreRow> after = ReadScores(ScoreFile());
  ASSERT_EQ(after.size(), 10u) << "not a whole score table";
  ASSERT_EQ(before.size(), 10u);
  EXPECT_EQ(after[0].Name, record.Name);
  EXPECT_EQ(after[0].Cash, record.Cash);
  EXPECT_EQ(after[0].Date, Today());
  EXPECT_EQ(after[0].Mode, record.Mode);
  EXPECT_EQ(after[0].Bbs, record.Bbs);
  // Each old row moves down one: the old first is now after[1], the old ninth after[9], and the
  // old tenth has dropped out.
  for (int r = 1; r < 10; r++) {
    EXPECT_EQ(after[r].Name, before[r - 1].Name) << "rank " << r + 1;
    EXPECT_EQ(after[r].Cash, before[r - 1].Cash) << "rank " << r + 1;
  }
}

}  // namespace accept
