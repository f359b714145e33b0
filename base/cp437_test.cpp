#include "base/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every byte of the upper half comes back from its own UTF-8 form, alone
// and among printable ASCII.
TEST(Cp437, UpperHalfComesBackFromUtf8)
{
  for (int k = 128; k < 256; k++) {
    std::string bad;
    std::string utf8 = "a" + Cp437ToUtf8(static_cast<uint8_t>(k)) + "b";
    EXPECT_EQ(Utf8ToCp437(utf8, bad), std::string("a") + static_cast<char>(k) + "b") << k;
    EXPECT_EQ(bad, "");
  }
}

// A character the code page lacks, a control byte and a sequence cut short
// by the end of the text give nothing, and bad holds just that character.
TEST(Cp437, CharacterWithoutCp437FormIsNamed)
{
  struct TCase {
    std::string Text, Bad;
  } cases[] = {
      {"ok \xE2\x82\xAC then", "\xE2\x82\xAC"},  // the euro sign
      {"tab\there", "\t"},
      {"cut \xE2\x96", "\xE2\x96"},  // the start of a full block
      {"\x7F", "\x7F"},
  };
  for (const TCase& c : cases) {
    std::string bad;
    EXPECT_EQ(Utf8ToCp437(c.Text, bad), "") << c.Text;
    EXPECT_EQ(bad, c.Bad) << c.Text;
  }
}

}  // namespace
