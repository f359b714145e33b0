/*
 * Pins the colour rule in two places: ApplySgrParameter called directly with single parameters,
 * and the console's parser fed whole sequences through WriteText. The second must agree with the
 * first, since both read the same colours.
 */
#include "term/colour.h"

#include <gtest/gtest.h>

#include <string>

#include "term/console.h"

namespace {

struct TSgrCase {
  const char* Name;
  uint8_t Before;
  int32_t Parameter;
  uint8_t After;
};

TEST(Colour, EachParameterOnTheAttribute)
{
  // The last case, 286, would turn into 30 (black) if the parameter were narrowed to a byte; as an
  // int32_t it is ignored.
  const TSgrCase cases[] = {
      {"0 resets", 0xCE, 0, 0x07},
      {"1 sets bright", 0x17, 1, 0x1F},
      {"1 keeps blink", 0x97, 1, 0x9F},
      {"5 sets blink", 0x07, 5, 0x87},
      {"7 swaps and drops bright", 0x1E, 7, 0x61},
      {"7 keeps blink", 0x9E, 7, 0xE1},
      {"7 twice is not the start", 0x61, 7, 0x16},
      {"30 black keeps bright and background", 0x4F, 30, 0x48},
      {"31 is red", 0x07, 31, 0x04},
      {"34 is blue", 0x07, 34, 0x01},
      {"36 keeps bright", 0x4C, 36, 0x4B},
      {"37 keeps blink", 0x80, 37, 0x87},
      {"40 clears background and blink", 0xF7, 40, 0x07},
      {"44 clears blink", 0x8E, 44, 0x1E},
      {"43 is brown", 0x0F, 43, 0x6F},
      {"47 keeps the foreground", 0x0C, 47, 0x7C},
      {"2 ignored", 0x1E, 2, 0x1E},
      {"22 ignored", 0x9E, 22, 0x9E},
      {"38 ignored", 0x17, 38, 0x17},
      {"39 ignored", 0x17, 39, 0x17},
      {"48 ignored", 0x17, 48, 0x17},
      {"49 ignored", 0x97, 49, 0x97},
      {"negative ignored", 0x17, -1, 0x17},
      {"large ignored", 0x17, 286, 0x17},
  };
  for (const TSgrCase& c : cases)
    EXPECT_EQ(ApplySgrParameter(c.Before, c.Parameter), c.After) << c.Name;
}

TEST(Colour, ColourDigitsAreTheirOwnInverse)
{
  for (int n = 0; n < 8; n++)
    EXPECT_EQ(PcColourOf(AnsiColourDigits[n] - '0'), n);
}

// The console's parser reads the program's colour sequences by the same
// rule as the art, parameter by parameter in order.
TEST(Colour, TheScreenReadsSequencesByTheRule)
{
  ConsoleTestBegin();
  // The starts cover the plain default, bright on a background, and blink with and without bright,
  // so that a lost bit shows.
  const uint8_t starts[] = {0x07, 0x1E, 0x8E, 0xF0};
  for (uint8_t start : starts)
    for (int p = 0; p <= 50; p++) {
      TextAttribute = start;
      WriteText("\x1b[" + std::to_string(p) + "m");
      EXPECT_EQ(TextAttribute, ApplySgrParameter(start, p)) << int(start) << " " << p;
    }
  TextAttribute = 0x07;
  // Order matters: 5 gives 0x87, then 44 clears the blink again and leaves 0x17.
  WriteText("\x1b[5;44m");
  EXPECT_EQ(TextAttribute, 0x17);
  // From 0x17: 44 changes nothing, 5 gives 0x97, 1 gives 0x9F, and 33 puts in colour 6 for 0x9E.
  WriteText("\x1b[44;5;1;33m");
  EXPECT_EQ(TextAttribute, 0x9E);
  WriteText("\x1b[7mR");
  EXPECT_EQ(ScreenCopyAttr(1, 1), 0xE1);
  // A sequence with no parameter counts as 0, the reset.
  WriteText("\x1b[m");
  EXPECT_EQ(TextAttribute, 0x07);
  ConsoleTestEnd();
}

}  // namespace
