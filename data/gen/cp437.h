// Code page 437: the text of the art sources is UTF-8, the art files hold
// the PC character set the terminal shows.
#pragma once

#include <string>

// UTF-8 text as CP437 bytes. Printable ASCII stays as it is; every other
// character must be one of CP437's upper 128. On a character with no CP437
// form the result is empty and bad holds that character.
std::string Utf8ToCp437(const std::string& text, std::string& bad);
