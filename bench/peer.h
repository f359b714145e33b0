// The benchmark's peer: the door's own screens painted again by ncurses
// (brennick_curses_peer) on TERM=ansi through the test kit's pty, picture
// after picture, and its bytes counted per picture. Each picture it sent
// is read back through libvterm to make sure it shows what the door did.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/kit/screen.h"

struct TPeerRun {
  bool Ran = false;
  std::string Error;
  std::vector<uint64_t> Bytes;  // per picture
  int Wrong = 0;                // pictures libvterm did not show as asked
  std::string FirstWrong;       // the cells of the first of them
};

// Runs the peer at path on the pictures in order, from a blank terminal;
// its picture file goes into dir. rep: let ncurses use the terminal's
// repeat (see bench/curses_peer.cpp).
bool PaintWithPeer(const std::string& path, const std::vector<TScreen>& pictures,
                   const std::filesystem::path& dir, bool rep, TPeerRun& run);
