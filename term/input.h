// The one-line editor: a field of width columns from the cursor, taking
// only the characters in allowed, showing the tail of a text longer than
// the field.
#pragma once

#include <cstdint>
#include <string>

// mask 0 shows what is typed, any other character is shown in its place.
// Escape gives back initial (cut to maxLength); Enter on an empty text is
// ignored, and so is an extended key unless allowed holds its 0. Ends with the cursor at column 1 of the next row.
std::string InputLine(const std::string& initial, const std::string& allowed, char mask,
                      uint8_t width, uint8_t maxLength, uint8_t attr);
