// Code page 437, the PC character set the door's screens are drawn in, and
// its Unicode forms: the one table of it in the program, its tests and its
// tools.
#pragma once

#include <cstdint>
#include <string>

// Code page 437: the Unicode character of a byte (control bytes stand for
// themselves), its UTF-8 form, and the byte of a Unicode character (-1
// when the code page has none).
uint16_t Cp437ToUnicode(uint8_t ch);
std::string Cp437ToUtf8(uint8_t ch);
int UnicodeToCp437(uint32_t code);

// UTF-8 text as CP437 bytes. Printable ASCII stays as it is; every other
// character must be one of CP437's upper 128. On a character with no CP437
// form the result is empty and bad holds that character.
std::string Utf8ToCp437(const std::string& text, std::string& bad);
