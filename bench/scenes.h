// The benchmark's script and what it makes of a run: the keys of a session
// through the menu, its pages and one game, the stream cut into frames at
// the console layer's waits and replayed through the terminal, each frame
// set against the least its change on the screen needs, and the frames
// summed per scene.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/run.h"

inline constexpr char kRestoreScene[] = "status restore";
inline constexpr char kRewardScene[] = "reward picture";

// A seed from `from` whose first draw, with some cards held, earns one
// reward picture; the held slots as a mask in *mask (-1: none found).
uint32_t FindRewardSeed(uint32_t from, int* mask);
// The first hold whose first draw on seed earns a picture; 1 when none does.
int RewardHoldOf(uint32_t seed);

// Through the menu, its pages and one game, holding heldMask at the draw.
std::vector<TStep> GameScript(int heldMask);
// From the menu into a game and its first draw, holding heldMask; the
// caller hangs up at the next hand.
std::vector<TStep> DrawScript(int heldMask);

struct TFrame {
  std::string Scene;
  std::string Kind;  // of the wait that ends it; "" after the last
  int Ms = 0;
  uint64_t Bytes = 0;
  uint64_t Writes = 0;
  uint64_t Waits = 0;  // the layer's waits (sleeps and key reads) in it
  uint64_t Literal = 0;
  int64_t Bound = 0;
  bool Visible = false;  // the screen after it is not blank
  double DoneMs = 0;     // when all of it had reached the terminal
  std::string Text;      // its bytes, kept for --frames
  TScreen Screen;        // the terminal after it
};

std::vector<TFrame> Replay(const TRun& run, const TRunOptions& o);
// The draw runs on to the next key: its banner, the picture and the next
// hand become scenes of their own.
void SplitDraw(std::vector<TFrame>& frames);

struct TScene {
  std::string Name;
  int Frames = 0;
  int Waits = 0;
  uint64_t Bytes = 0;
  uint64_t Writes = 0;
  uint64_t Literal = 0;
  int64_t Bound = 0;
};

// Bytes over the lower bound; 1e9 for bytes where none were needed.
double Ratio(const TScene& s);
std::vector<TScene> SumScenes(const std::vector<TFrame>& frames);

// A paced picture as it went out: its write calls and bytes, and the
// time from its first byte's arrival to its last.
struct TPaced {
  bool Found = false;
  uint64_t Writes = 0;
  uint64_t Waits = 0;
  uint64_t Bytes = 0;
  double Ms = 0;
  double WritesPerSecond() const { return Ms > 0 ? Writes * 1000.0 / Ms : 0; }
  double WaitsPerWrite() const { return Writes > 0 ? static_cast<double>(Waits) / Writes : 0; }
};
// The longest stretch of the reward picture (after SplitDraw) between two
// of its one-second pauses.
TPaced PacedPicture(const TRun& run, const std::vector<TFrame>& frames);

// Milliseconds to the end of the first frame that shows something; -1 when
// none did before the first key wait.
double FirstScreenMs(const TRun& run, const TRunOptions& o);
