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
};

struct TComparison {
  bool Ran = false;
  std::string Error;
  int Pictures = 0;
  int Wrong = 0;  // pictures the peer did not show as the door did
  std::string FirstWrong;
  std::vector<TPeerScene> Scenes;
  uint64_t Door = 0;
  uint64_t Peer = 0;
};

// rep: ncurses may use the terminal's repeat (bench/curses_peer.cpp).

// Door bytes over ncurses bytes; 1e9 when ncurses needed none.
double PeerRatio(uint64_t door, uint64_t peer);

// Each frame a picture of its own.
TComparison ComparePictures(const std::string& peer, const std::vector<TFrame>& frames,
                            const std::filesystem::path& dir, bool rep);
// Frames from one key to the next key wait: one picture, the last; the
// scene of its first frame.
TComparison CompareKeyFrames(const std::string& peer, const std::vector<TFrame>& frames,
                             const std::filesystem::path& dir, bool rep);
