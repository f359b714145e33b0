// Shared by the art fuzzers: a scratch file for the input and the checks
// every run must pass.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "term/console.h"
#include "tests/harness.h"

// One scratch file per fuzzer process, removed at exit.
struct TScratch {
  std::string Path;
  explicit TScratch(const char* stem) {
    const char* dir = std::getenv("TMPDIR");
    Path = std::string(dir && *dir ? dir : "/tmp") + "/brennick-" + stem + "-" +
           std::to_string(getpid());
  }
  ~TScratch() { unlink(Path.c_str()); }
};

inline void WriteScratch(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

static void Fail(const char* what, int x, int y, int ours, int theirs) {
  std::fprintf(stderr, "%s differs at column %d row %d: ScreenCopy %d, terminal %d\n", what, x, y,
               ours, theirs);
  std::abort();
}

// Everything sent so far goes to libvterm, whose screen and cursor must
// then be those of the console layer.
inline void CheckAgainstTerminal(bool utf8) {
  FlushConsole();
  VtFeed(ConsoleTestTakeOutput(), !utf8);
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      if (ScreenCopyChar(x, y) != VtCellChar(x, y))
        Fail("character", x, y, ScreenCopyChar(x, y), VtCellChar(x, y));
      if (ScreenCopyAttr(x, y) != VtCellAttr(x, y))
        Fail("attribute", x, y, ScreenCopyAttr(x, y), VtCellAttr(x, y));
    }
  }
  if (CursorColumn() != VtCursorX() || CursorRow() != VtCursorY())
    Fail("cursor", CursorColumn(), CursorRow(), VtCursorX(), VtCursorY());
}

// The cursor never leaves the window, and no art or lettering reaches the
// columns from firstClear on.
inline void CheckScreen(int firstClear) {
  if (CursorColumn() < 1 || CursorColumn() > 80 || CursorRow() < 1 || CursorRow() > 25) std::abort();
  for (int y = 1; y <= 25; ++y)
    for (int x = firstClear; x <= 80; ++x)
      if (ScreenCopyChar(x, y) != ' ') std::abort();
}
