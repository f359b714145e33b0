// The bytes a terminal sends for each key the door reads, one form a key,
// for the tests and tools that play a caller; strings, to join with + into
// what a caller types. The console's key decoder (term/keys.cpp) takes
// these and the other forms terminals send, into the key codes of
// term/console.h.
#pragma once

#include <string>

inline const std::string kUp = "\x1b[A";
inline const std::string kDown = "\x1b[B";
inline const std::string kRight = "\x1b[C";
inline const std::string kLeft = "\x1b[D";
inline const std::string kHome = "\x1b[H";
inline const std::string kEnd = "\x1b[4~";
inline const std::string kPageUp = "\x1b[5~";
inline const std::string kPageDown = "\x1b[6~";
inline const std::string kEscape = "\x1b";
inline const std::string kEnter = "\r";
