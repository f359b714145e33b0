// Fuzzes the ANSI art renderer with an art file and a key script.
// Input: flags (bits 0-1 the delay, bit 2 UTF-8 output), key count, split,
// keys, then the art. The art is shown as two files one after the other
// (split is where the first one ends, in 1/255ths), so escape state
// carried between displays is covered too; after each, the screen is
// checked against libvterm.
#include <cstdint>
#include <string>

#include "art/ansi.h"
#include "term/console.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 3)
    return -1;
  int delay = data[0] & 3;
  bool utf8 = (data[0] & 4) != 0;
  size_t keyCount = data[1];
  size_t split = data[2];
  data += 3;
  size -= 3;
  if (keyCount > size)
    keyCount = size;
  std::string keys(reinterpret_cast<const char*>(data), keyCount);
  data += keyCount;
  size -= keyCount;
  size_t cut = size * split / 255;
  const std::string first = WriteScratch("art1", data, cut);
  const std::string second = WriteScratch("art2", data + cut, size - cut);

  ConsoleTestBegin(80, 25);
  SetUtf8Output(utf8);
  TVt* vt = VtOpen(80, 25);
  ResetAnsiModule();
  ConsoleTestKeys(keys);
  try {
    ShowAnsiPaced(first, delay);
    CheckAgainstTerminal(vt, utf8);
    ShowAnsiPaced(second, delay);
  } catch (const TConsoleQuit&) {
    // the key script ran out inside a key read: the caller is gone
  }
  CheckScreen(79);
  CheckAgainstTerminal(vt, utf8);
  VtClose(vt);
  ConsoleTestEnd();
  return 0;
}
