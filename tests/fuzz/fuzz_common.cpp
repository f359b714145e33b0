/*
 * Gives the fuzz targets a place on disk for their input and two checks that end in abort, which a
 * fuzzer counts as a crash. CheckAgainstTerminal flushes the console layer, replays its bytes into
 * a terminal model and compares cells and cursor, while CheckScreen looks only at the console
 * layer's own copy.
 */
#include "tests/fuzz/fuzz_common.h"

#include <cstdio>
#include <cstdlib>

#include "base/testing/tempdir.h"
#include "term/console.h"
#include "term/rowplan.h"

static const TTempDir Scratch("brennick-fuzz");

std::string WriteScratch(const char* name, const uint8_t* data, size_t size)
{
  if (Scratch.Path.empty())
    std::abort();
  std::string path = (Scratch.Path / name).string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
    std::abort();
  // Size 0 skips the write and leaves an empty file.
  if (size > 0 && std::fwrite(data, 1, size, f) != size)
    std::abort();
  std::fclose(f);
  return path;
}

static void Fail(const char* what, int x, int y, int ours, int theirs)
{
  std::fprintf(stderr, "%s differs at column %d row %d: ScreenCopy %d, terminal %d\n", what, x, y,
               ours, theirs);
  std::abort();
}

void CheckAgainstTerminal(TVt* vt, bool utf8)
{
  // Flushed first, so that the output taken next holds all that ScreenCopy already shows.
  FlushConsole();
  VtFeed(vt, ConsoleTestTakeOutput(), !utf8);
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      if (ScreenCopyChar(x, y) != VtCellChar(vt, x, y))
        Fail("character", x, y, ScreenCopyChar(x, y), VtCellChar(vt, x, y));
      // A blank shows no foreground: the terminal may keep an old one.
      uint8_t ch = ScreenCopyChar(x, y);
      if (CellLookOf(ch, ScreenCopyAttr(x, y)) != CellLookOf(ch, VtCellAttr(vt, x, y)))
        Fail("attribute", x, y, ScreenCopyAttr(x, y), VtCellAttr(vt, x, y));
    }
  }
  if (CursorColumn() != VtCursorX(vt) || CursorRow() != VtCursorY(vt))
    Fail("cursor", CursorColumn(), CursorRow(), VtCursorX(vt), VtCursorY(vt));
}

void CheckScreen(int firstClear)
{
  if (CursorColumn() < 1 || CursorColumn() > 80 || CursorRow() < 1 || CursorRow() > 25)
    std::abort();
  // With firstClear at 81 the inner loop never runs and only the cursor is checked.
  for (int y = 1; y <= 25; ++y)
    for (int x = firstClear; x <= 80; ++x)
      if (ScreenCopyChar(x, y) != ' ')
        std::abort();
}
