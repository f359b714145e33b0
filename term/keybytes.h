// The bytes a terminal sends for each key the door reads, one form a key,
// for the tests and tools that play a caller. The console layer's key
// decoder takes these and the other forms terminals send.
#pragma once

inline constexpr char kBytesUp[] = "\x1b[A";
inline constexpr char kBytesDown[] = "\x1b[B";
inline constexpr char kBytesRight[] = "\x1b[C";
inline constexpr char kBytesLeft[] = "\x1b[D";
inline constexpr char kBytesHome[] = "\x1b[H";
inline constexpr char kBytesEnd[] = "\x1b[4~";
inline constexpr char kBytesPageUp[] = "\x1b[5~";
inline constexpr char kBytesPageDown[] = "\x1b[6~";
inline constexpr char kBytesEscape[] = "\x1b";
inline constexpr char kBytesEnter[] = "\r";
