// Fuzzes the font module with a font file and a text.
// Input: x, y, spacing (255 keeps the file's), text length, text, then the
// font file. The text is drawn twice, the second time with the terminal
// taking UTF-8, and the screen is checked against libvterm each time.
#include <cstdint>
#include <string>

#include "art/TDF.h"
#include "term/console.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 4)
    return -1;
  uint8_t x = data[0], y = data[1], spacing = data[2];
  size_t textLength = data[3];
  data += 4;
  size -= 4;
  if (textLength > size)
    textLength = size;
  std::string text(reinterpret_cast<const char*>(data), textLength);
  const std::string path = WriteScratch("font", data + textLength, size - textLength);

  for (bool utf8 : {false, true}) {
    ConsoleTestBegin(80, 25);
    SetUtf8Output(utf8);
    TVt* vt = VtOpen(80, 25);
    ResetFontModule();
    LoadFont(path);
    if (spacing != 255)
      FontSpacing = spacing;
    WriteFontText(x, y, text);
    CheckScreen(80);
    CheckAgainstTerminal(vt, utf8);
    VtClose(vt);
    ConsoleTestEnd();
  }
  return 0;
}
