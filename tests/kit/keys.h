// The key table of term/keybytes.h as strings, to join with + into what a
// caller types.
#pragma once

#include <string>

#include "term/keybytes.h"

inline const std::string kUp = kBytesUp;
inline const std::string kDown = kBytesDown;
inline const std::string kRight = kBytesRight;
inline const std::string kLeft = kBytesLeft;
inline const std::string kHome = kBytesHome;
inline const std::string kEnd = kBytesEnd;
inline const std::string kPageUp = kBytesPageUp;
inline const std::string kPageDown = kBytesPageDown;
inline const std::string kEscape = kBytesEscape;
inline const std::string kEnter = kBytesEnter;
