// The door against its ncurses peer: the same screens, the door's bytes
// for them and the bytes ncurses needs, per scene and overall. Two ways of
// cutting the session: every picture the door shows (each wait), and
// every key-to-quiet frame, where ncurses paints only the picture the door
// waits for the next key on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/scenes.h"

struct TPeerScene {
  std::string Name;
  int Pictures = 0;
  uint64_t Door = 0;
  uint64_t Peer = 0;
  uint64_t Reference = 0;  // bench/reference.*
  int64_t Bound = 0;       // bench/bound.*
};

struct TComparison {
  bool Ran = false;  // the peer ran; the reference and the bound always do
  std::string Error;
  int ReferenceWrong = 0;  // pictures the reference did not show as the door did
  std::string ReferenceFirstWrong;
  uint64_t Reference = 0;
  int64_t Bound = 0;
  int BoundOver = 0;  // pictures whose lower bound exceeds the reference's bytes
  int Pictures = 0;
  int Wrong = 0;  // pictures the peer did not show as the door did
  std::string FirstWrong;
  std::vector<TPeerScene> Scenes;
  uint64_t Door = 0;
  uint64_t Peer = 0;
};

// rep: ncurses may use the terminal's repeat (bench/curses_peer.cpp); an
// empty peer: the reference and the bound only.

// Door bytes over ncurses bytes; 1e9 when ncurses needed none.
double PeerRatio(uint64_t door, uint64_t peer);

// Each frame a picture of its own.
TComparison ComparePictures(const std::string& peer, const std::vector<TFrame>& frames,
                            const std::filesystem::path& dir, bool rep, bool utf8);
// Frames from one key to the next key wait: one picture, the last; the
// scene of its first frame.
TComparison CompareKeyFrames(const std::string& peer, const std::vector<TFrame>& frames,
                             const std::filesystem::path& dir, bool rep, bool utf8);
