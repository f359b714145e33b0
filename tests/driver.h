// Driving the real door through the harness: an installation of it in a
// temp directory, the score file read byte by byte, a wait for the moment
// the door waits for a key, screens cell by cell, and the card engine
// replayed on the door's seed to plan and predict whole games. Used by
// the acceptance run and the screenshot tool.
//
// Header only: every tests/*_test.cpp is its own binary.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "art/ansi.h"
#include "game/cards.h"
#include "base/home.h"
#include "game/table.h"
#include "term/console.h"
#include "base/random.h"
#include "tests/harness.h"

namespace accept {

namespace fs = std::filesystem;

// ---- Keys as a terminal sends them ---------------------------------------

inline const std::string kUp = "\x1b[A";
inline const std::string kDown = "\x1b[B";
inline const std::string kRight = "\x1b[C";
inline const std::string kLeft = "\x1b[D";
inline const std::string kHome = "\x1b[1~";
inline const std::string kEnd = "\x1b[4~";
inline const std::string kEscape = "\x1b";
inline const std::string kEnter = "\r";

// ---- The installation ----------------------------------------------------

inline fs::path BuildDir()
{
  return fs::path(BrennickPath()).parent_path();
}

inline std::string ReadFile(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const fs::path& path, const std::string& bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A sysop's installation: the program (a copy: the door finds its home
// from its own path, which a symbolic link would lead back to the build),
// files/ and images/ from the build, and brennick.ini (the shipped one
// when ini is empty).
inline void MakeInstall(const fs::path& dir, const std::string& ini = "")
{
  fs::create_directories(dir);
  std::error_code ec;
  fs::create_hard_link(BrennickPath(), dir / "brennick", ec);
  if (ec)
    fs::copy_file(BrennickPath(), dir / "brennick", fs::copy_options::overwrite_existing);
  fs::create_directory_symlink(BuildDir() / "files", dir / "files");
  fs::create_directory_symlink(BuildDir() / "images", dir / "images");
  if (ini.empty())
    fs::copy_file(BuildDir() / "brennick.ini", dir / "brennick.ini");
  else
    WriteFile(dir / "brennick.ini", ini);
}

// A temp directory removed with everything in it at the end of the test.
struct TTempDir {
  fs::path Path;
  TTempDir()
  {
    char pattern[] = "/tmp/brennick_accept.XXXXXX";
    if (mkdtemp(pattern))
      Path = pattern;
  }
  ~TTempDir()
  {
    std::error_code ec;
    if (!Path.empty())
      fs::remove_all(Path, ec);
  }
};

// ---- The score file, read byte by byte -----------------------------------

struct TScoreRow {
  std::string Name;
  int32_t Cash = 0;
  std::string Date;
  int Mode = 0;
  std::string Bbs;
};

// The door's own date text for today: day-month-yy, no leading zeros.
inline std::string Today()
{
  time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  return std::to_string(t.tm_mday) + "-" + std::to_string(t.tm_mon + 1) + "-" +
         std::to_string((t.tm_year + 1900) % 100 / 10) + std::to_string((t.tm_year + 1900) % 10);
}

// Ten records of 96 bytes; empty when the file is not a whole table or a
// length byte is past its field.
inline std::vector<TScoreRow> ReadScores(const fs::path& path)
{
  std::string b = ReadFile(path);
  std::vector<TScoreRow> rows;
  if (b.size() != 960)
    return rows;
  for (int r = 0; r < 10; r++) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(b.data()) + r * 96;
    if (p[0] > 30 || p[36] > 15 || p[53] > 40)
      return {};
    TScoreRow row;
    row.Name.assign(reinterpret_cast<const char*>(p + 1), p[0]);
    row.Cash = static_cast<int32_t>(static_cast<uint32_t>(p[32]) | static_cast<uint32_t>(p[33]) << 8 |
                                    static_cast<uint32_t>(p[34]) << 16 |
                                    static_cast<uint32_t>(p[35]) << 24);
    row.Date.assign(reinterpret_cast<const char*>(p + 37), p[36]);
    row.Mode = p[52];
    row.Bbs.assign(reinterpret_cast<const char*>(p + 54), p[53]);
    rows.push_back(row);
  }
  return rows;
}

// ---- Waiting for the door ------------------------------------------------

inline bool UnderEmulator()
{
  const char* e = getenv("BRENNICK_EMULATOR");
  return e && *e;
}

// The door's process sleeps (in a key read: with no pauses that is the
// only place it sleeps long) and has sent nothing new.
inline bool ProcessSleeping()
{
  std::string stat = ReadFile("/proc/" + std::to_string(ProgramPid()) + "/stat");
  size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'S';
}

// Output read when the door was last seen waiting, and no key sent since.
inline size_t IdleAt = std::string::npos;

// Keys to the door; it is no longer known to wait.
inline void Keys(const std::string& bytes)
{
  IdleAt = std::string::npos;
  SendKeys(bytes);
}

// Reads the door's output until it waits for a key: nothing new for a
// while and its process asleep. False when it ended or the time ran out.
inline bool WaitIdle(int timeoutMs = 10000)
{
  const int quiet = UnderEmulator() ? 60 : 25;
  if (IdleAt == ProgramOutput().size()) {
    PumpOutput(0);
    if (IdleAt == ProgramOutput().size() && ProcessSleeping())
      return true;
  }
  IdleAt = std::string::npos;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs(timeoutMs));
  int calm = 0;
  while (std::chrono::steady_clock::now() < end) {
    size_t before = ProgramOutput().size();
    PumpOutput(quiet);
    if (!ProgramRunning())
      return false;
    if (ProgramOutput().size() == before && ProcessSleeping())
      calm++;
    else
      calm = 0;
    if (calm >= 3) {
      IdleAt = ProgramOutput().size();
      return true;
    }
  }
  return false;
}

// Sends keys once the door waits for them.
inline bool KeysWhenIdle(const std::string& keys, int timeoutMs = 10000)
{
  if (!WaitIdle(timeoutMs))
    return false;
  Keys(keys);
  return true;
}

// The screen as text for a failure message, in UTF-8.
inline std::string Shown()
{
  std::string t;
  for (char c : ScreenText())
    t += static_cast<uint8_t>(c) < 0x80 ? std::string(1, c) : Cp437ToUtf8(static_cast<uint8_t>(c));
  return t;
}

inline int MsSince(std::chrono::steady_clock::time_point start)
{
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
          .count());
}

// ---- Screens -------------------------------------------------------------

struct TScreen {
  uint8_t Ch[25][80];
  uint8_t Attr[25][80];
};

// What the caller's terminal shows now.
inline TScreen TerminalScreen()
{
  TScreen s;
  for (int y = 1; y <= 25; y++)
    for (int x = 1; x <= 80; x++) {
      s.Ch[y - 1][x - 1] = CellChar(x, y);
      s.Attr[y - 1][x - 1] = CellAttr(x, y);
    }
  return s;
}

// Art files as the door's own renderer draws them in the console's memory
// terminal: the first on a clear screen, each further one after a clear
// in the colour the one before left.
inline TScreen RenderArt(const std::vector<fs::path>& paths)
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
  TScreen s;
  for (int y = 1; y <= 25; y++)
    for (int x = 1; x <= 80; x++) {
      s.Ch[y - 1][x - 1] = ScreenCopyChar(x, y);
      s.Attr[y - 1][x - 1] = ScreenCopyAttr(x, y);
    }
  ConsoleTestEnd();
  return s;
}

// Cells that differ, as "x,y" lines for a failure message; a blank shows
// the same whatever its foreground.
inline std::string ScreenDifferences(const TScreen& want, const TScreen& got)
{
  std::string d;
  int n = 0;
  for (int y = 0; y < 25; y++)
    for (int x = 0; x < 80; x++) {
      uint8_t wa = want.Attr[y][x], ga = got.Attr[y][x];
      if (want.Ch[y][x] == ' ' && got.Ch[y][x] == ' ') {
        wa &= 0xF0;
        ga &= 0xF0;
      }
      if (want.Ch[y][x] != got.Ch[y][x] || wa != ga) {
        if (n++ < 12) {
          char line[80];
          snprintf(line, sizeof line, "(%d,%d) want %02X/%02X got %02X/%02X\n", x + 1, y + 1,
                   want.Ch[y][x], want.Attr[y][x], got.Ch[y][x], got.Attr[y][x]);
          d += line;
        }
      }
    }
  if (n > 12)
    d += std::to_string(n - 12) + " more\n";
  return d;
}

// Replays what the door sent into a fresh terminal (once it has ended: the
// terminal is the harness's one) and shows see() every screen as it stood
// just before a clear of the whole screen, and the last one. A picture
// that stood for a moment is found here however late the test read it.
template <typename See>
void ScreensBeforeClears(bool utf8, See see)
{
  const std::string out = ProgramOutput();
  const std::string clear = "\x1b[2J";
  VtBegin(80, 25);
  size_t from = 0;
  for (;;) {
    size_t at = out.find(clear, from);
    VtFeed(out.substr(from, (at == std::string::npos ? out.size() : at) - from), !utf8);
    see(TerminalScreen());
    if (at == std::string::npos)
      break;
    VtFeed(clear, false);
    from = at + clear.size();
  }
}

inline std::string ScreenRowsText(const TScreen& s)
{
  std::string t;
  for (int y = 0; y < 25; y++)
    t += std::string(reinterpret_cast<const char*>(s.Ch[y]), 80) + "\n";
  return t;
}

// ---- What reached the terminal -------------------------------------------

// The whole stream is UTF-8: every byte above 127 belongs to a well-formed
// sequence.
inline bool ValidUtf8(const std::string& s)
{
  size_t i = 0;
  while (i < s.size()) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0 || (more == 1 && c < 0xC2))
      return false;
    for (int k = 1; k <= more; k++)
      if (i + k >= s.size() || (static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80)
        return false;
    i += more + 1;
  }
  return true;
}

// ---- The card engine on the door's seed ----------------------------------

// A whole game as the door plays it, replayed here with the program's own
// card engine and random generator: the door seeds once at start-up and
// draws random numbers only for the deal until a game is exported, so the
// same seed and the same holds give the same cards and the same score.
struct TGameState {
  int32_t Score = 0;
  int HandsLeft = 0;
  int ImageLevel = 0;
  int32_t LastPayout = 0;
  int Rewards = 0;  // pictures given by the last draw
  bool Over = false;
  Card Cards[6] = {};  // the hand waiting for the next draw, as dealt
};

inline void DealNewHand()
{
  BuildDeck();
  DeckPos = 1;
  ShuffleDeck();
  for (int i = 1; i <= 5; i++)
    Held[i] = false;
  for (int slot = 1; slot <= 5; slot++)
    DealCard(slot);
}

// mode: 0 Arcade, 1 Free, 2 Ten. masks: the holds of each draw so far,
// bit i - 1 for slot i.
inline TGameState ReplayGame(uint32_t seed, int mode, const std::vector<int>& masks)
{
  Randomize(seed);
  TGameState g;
  g.HandsLeft = mode == 2 ? 10 : 5;
  DealNewHand();
  for (int mask : masks) {
    for (int i = 1; i <= 5; i++)
      Held[i] = (mask >> (i - 1)) & 1;
    for (int slot = 1; slot <= 5; slot++)
      if (!Held[slot])
        DealCard(slot);
    g.LastPayout = ScoreHand();
    g.Score += g.LastPayout;
    if (g.LastPayout == 0 && mode != 1)
      g.HandsLeft--;
    g.Rewards = 0;
    while (g.Score > 0 && g.Score >= (g.ImageLevel + 1) * 500) {
      g.HandsLeft = std::min(g.HandsLeft + 3, 254);
      g.ImageLevel++;
      g.Rewards++;
    }
    if (g.HandsLeft > 0)
      DealNewHand();
    g.Over = mode != 1 && g.HandsLeft == 0;
  }
  for (int i = 1; i <= 5; i++)
    g.Cards[i] = Hand[i];
  return g;
}

// What the next draw pays with each of the 32 holds.
inline std::vector<int32_t> PayoutsOfHolds(uint32_t seed, int mode, std::vector<int> masks)
{
  std::vector<int32_t> pay(32);
  masks.push_back(0);
  for (int m = 0; m < 32; m++) {
    masks.back() = m;
    pay[m] = ReplayGame(seed, mode, masks).LastPayout;
  }
  return pay;
}

// The hold that pays the most (-1 as want: the most), or the first that
// pays exactly want; -1 when none does.
inline int HoldPaying(uint32_t seed, int mode, const std::vector<int>& masks, int32_t want)
{
  std::vector<int32_t> pay = PayoutsOfHolds(seed, mode, masks);
  int best = -1;
  for (int m = 0; m < 32; m++) {
    if (want >= 0 && pay[m] == want)
      return m;
    if (want < 0 && (best < 0 || pay[m] > pay[best]))
      best = m;
  }
  return best;
}

// The first seed from `from` whose first hand can be drawn to a payout
// from lo to hi; the hold that does it in *mask.
inline uint32_t SeedWithFirstWin(int32_t lo, int32_t hi, int* mask, uint32_t from = 1)
{
  for (uint32_t seed = from; seed < from + 5000; seed++) {
    std::vector<int32_t> pay = PayoutsOfHolds(seed, 0, {});
    for (int m = 0; m < 32; m++)
      if (pay[m] >= lo && pay[m] <= hi) {
        *mask = m;
        return seed;
      }
  }
  *mask = -1;
  return 0;
}

// The keys that hold the slots of mask in a fresh hand (cursor on slot
// 1); the cursor ends on slot 5.
inline std::string HoldKeys(int mask)
{
  std::string keys;
  for (int slot = 1; slot <= 5; slot++) {
    if ((mask >> (slot - 1)) & 1)
      keys += " ";
    if (slot < 5)
      keys += kRight;
  }
  return keys;
}

// One draw: the holds, down to the draw button, draw.
inline std::string DrawKeys(int mask)
{
  return HoldKeys(mask) + kDown + " ";
}

// Base64 of RFC 4648, decoded here on its own so that a packet is read
// without the door's code.
inline std::string Base64Decode(const std::string& text)
{
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    size_t v = kAlphabet.find(c);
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

inline bool BlankScreen(const TScreen& s)
{
  for (int y = 0; y < 25; y++)
    for (int x = 0; x < 80; x++)
      if (s.Ch[y][x] != ' ')
        return false;
  return true;
}

}  // namespace accept
