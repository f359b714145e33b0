// The test setting that shortens how long a packet must rest before it is
// read: it can only shorten, and anything but a plain number is ignored.
#include <gtest/gtest.h>

#include "scores/ibbs_import.h"

namespace {

TEST(SettleSetting, ShortensOnlyAndIgnoresWhatIsNoNumber)
{
  const struct {
    const char* Text;
    int64_t Ms;
  } cases[] = {
      {nullptr, kDefaultSettleMs},
      {"", kDefaultSettleMs},
      {"300", 300},
      {"0", 0},
      {"3000", 3000},
      {"3001", kDefaultSettleMs},
      {"-1", kDefaultSettleMs},
      {"2s", kDefaultSettleMs},
      {"fast", kDefaultSettleMs},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SettleMsFromText(c.Text), c.Ms) << (c.Text ? c.Text : "(unset)");
}

}  // namespace
