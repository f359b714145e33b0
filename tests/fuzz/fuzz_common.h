// Shared by the art fuzzers: the input's files in a temp dir of the
// fuzzer process's own, and the checks every run must pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/kit/vt.h"

// Writes the bytes to the scratch file name (replacing it) and gives its
// path. The directory is removed when the process ends.
std::string WriteScratch(const char* name, const uint8_t* data, size_t size);

// Everything the console sent so far goes to the terminal, whose screen
// and cursor must then be those of the console layer; aborts when not.
void CheckAgainstTerminal(TVt* vt, bool utf8);

// The cursor never leaves the window, and no art or lettering reaches the
// columns from firstClear on; aborts when it does.
void CheckScreen(int firstClear);
