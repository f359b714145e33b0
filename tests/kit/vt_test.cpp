// The test terminal itself.
#include "tests/kit/vt.h"

#include <gtest/gtest.h>

#include "term/console.h"

namespace {

// A UTF-8 character cut in two by the reads of the pseudo-terminal shows
// whole, wherever the cut falls.
TEST(Terminal, CharactersSplitAcrossReads)
{
  const std::string text = "a" + Cp437ToUtf8(220) + Cp437ToUtf8(223) + "b";
  for (size_t cut = 0; cut <= text.size(); cut++) {
    TVt* vt = VtOpen(80, 25);
    VtFeed(vt, text.substr(0, cut), false);
    VtFeed(vt, text.substr(cut), false);
    std::string row;
    for (int x = 1; x <= 4; x++)
      row += static_cast<char>(VtCellChar(vt, x, 1));
    EXPECT_EQ(row, "a\xDC\337b") << "cut at " << cut;
    VtClose(vt);
  }
}

}  // namespace
