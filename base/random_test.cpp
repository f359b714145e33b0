#include "base/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<uint32_t> Draws(int n, uint32_t range)
{
  std::vector<uint32_t> out;
  for (int i = 0; i < n; i++)
    out.push_back(Random(range));
  return out;
}

// The block function against the test vector of RFC 8439, 2.3.2.
TEST(ChaCha20, BlockMatchesTheStandardsVector)
{
  uint8_t key[32];
  for (int i = 0; i < 32; i++)
    key[i] = static_cast<uint8_t>(i);
  const uint8_t nonce[12] = {0, 0, 0, 9, 0, 0, 0, 0x4a, 0, 0, 0, 0};
  uint8_t out[64];
  ChaCha20Block(key, 1, nonce, out);
  const uint8_t expected[64] = {0x10, 0xf1, 0xe7, 0xe4, 0xd1, 0x3b, 0x59, 0x15, 0x50, 0x0f, 0xdd,
                                0x1f, 0xa3, 0x20, 0x71, 0xc4, 0xc7, 0xd1, 0xf4, 0xc7, 0x33, 0xc0,
                                0x68, 0x03, 0x04, 0x22, 0xaa, 0x9a, 0xc3, 0xd4, 0x6c, 0x4e, 0xd2,
                                0x82, 0x64, 0x46, 0x07, 0x9f, 0xaa, 0x09, 0x14, 0xc2, 0xd7, 0x05,
                                0xd9, 0x8b, 0x02, 0xa2, 0xb5, 0x12, 0x9c, 0xd1, 0xde, 0x16, 0x4e,
                                0xb9, 0xcb, 0xd0, 0x83, 0xe8, 0xa2, 0x50, 0x3c, 0x4e};
  for (int i = 0; i < 64; i++)
    EXPECT_EQ(out[i], expected[i]) << i;
}

// A seed replays its sequence; the system's key gives a new one every
// time, and one key its own stream again.
TEST(Random, SeedReplaysAndTheSystemKeyDoesNot)
{
  Randomize(42);
  std::vector<uint32_t> first = Draws(64, 52);
  Randomize(42);
  EXPECT_EQ(Draws(64, 52), first);

  ASSERT_TRUE(RandomizeFromSystem());
  std::vector<uint32_t> a = Draws(64, 1u << 31);
  ASSERT_TRUE(RandomizeFromSystem());
  std::vector<uint32_t> b = Draws(64, 1u << 31);
  EXPECT_NE(a, b);

  uint8_t key[32] = {7};
  RandomizeWithKey(key);
  std::vector<uint32_t> c = Draws(100, 1000);
  RandomizeWithKey(key);
  EXPECT_EQ(Draws(100, 1000), c);
  // Randomize goes back to the replayable form.
  Randomize(42);
  EXPECT_EQ(Draws(64, 52), first);
}

// Every value of a range comes about equally often (chi-squared, 51
// degrees of freedom, under the 0.1 % bound of 90.6), over many blocks of
// the key stream of one fixed key.
TEST(Random, TheKeyStreamIsUniform)
{
  uint8_t key[32] = {1, 2, 3};
  RandomizeWithKey(key);
  const int kDraws = 52 * 4000;
  std::vector<int> count(52);
  for (int i = 0; i < kDraws; i++)
    count[Random(52)]++;
  double chi = 0, expected = kDraws / 52.0;
  for (int n : count)
    chi += (n - expected) * (n - expected) / expected;
  EXPECT_LT(chi, 90.6);
  EXPECT_EQ(Random(0), 0u);
  EXPECT_EQ(Random(1), 0u);
}

}  // namespace
