// Screens handed from the benchmark to its ncurses peer: a file of
// pictures, packed byte by byte. Two bytes of columns and rows, then per
// picture every cell row by row as a CP437 character and a PC attribute,
// and the cursor's column and row (0-based).
//
// The peer writes kPictureMark to its terminal after each picture's
// refresh, so the benchmark cuts the stream into pictures; the mark is an
// application string no curses output contains, and a terminal ignores it.
#pragma once

#include <string>
#include <vector>

#include "tests/kit/screen.h"

inline constexpr char kPictureMark[] = "\x1b_picture\x1b\\";

std::string PackPictures(const std::vector<TScreen>& pictures);
// False when the bytes are not whole pictures of one size.
bool UnpackPictures(const std::string& bytes, std::vector<TScreen>& pictures);
