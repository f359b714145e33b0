// A whole 80 x 25 screen as an ANSI file for Debian's ansilove: every row
// written out cell by cell with its colours, so the picture shows exactly
// what the screen held.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

std::string ScreenToAns(
    const std::function<void(int x, int y, uint8_t& ch, uint8_t& attr)>& cellAt);
