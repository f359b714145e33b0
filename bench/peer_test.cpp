#include <gtest/gtest.h>

#include "bench/pictures.h"
#include "bench/scenes.h"

namespace {

TScreen Picture(uint8_t ch, uint8_t attr, int cx, int cy)
{
  TScreen s;
  BlankScreen(s, 80, 25);
  CellOf(s, 79, 24) = TCell{ch, attr};
  CellOf(s, 0, 0) = TCell{static_cast<uint8_t>(ch + 1), static_cast<uint8_t>(attr ^ 0x80)};
  s.CursorX = cx;
  s.CursorY = cy;
  return s;
}

// The peer reads back every cell and the cursor of every picture as the
// benchmark wrote them; a file cut short is refused.
TEST(Pictures, PackedAndUnpackedWhole)
{
  std::vector<TScreen> want = {Picture(0xDB, 0x1E, 79, 24), Picture(0x03, 0xCF, 3, 7)};
  std::string bytes = PackPictures(want);
  std::vector<TScreen> got;
  ASSERT_TRUE(UnpackPictures(bytes, got));
  ASSERT_EQ(got.size(), 2u);
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(ScreenDifferences(want[i], got[i]), "") << i;
    EXPECT_EQ(got[i].CursorX, want[i].CursorX) << i;
    EXPECT_EQ(got[i].CursorY, want[i].CursorY) << i;
  }
  EXPECT_FALSE(UnpackPictures(bytes.substr(0, bytes.size() - 1), got));
  EXPECT_FALSE(UnpackPictures("", got));
}

TFrame Frame(const char* scene, const char* kind, int ms, uint64_t bytes, uint64_t writes)
{
  TFrame f;
  f.Scene = scene;
  f.Kind = kind;
  f.Ms = ms;
  f.Bytes = bytes;
  f.Writes = writes;
  return f;
}

// The paced stretch is the bigger one between the reward picture's
// one-second pauses, timed from its first byte's arrival to its last.
TEST(PacedPicture, TheLongestStretchBetweenSecondPauses)
{
  std::vector<TFrame> frames = {
      Frame("hold and draw", "pause", 1000, 100, 1),  // the banner's end
      Frame(kRewardScene, "pause", 1, 10, 1),         // ready.ans
      Frame(kRewardScene, "pause", 1000, 10, 1),
      Frame(kRewardScene, "pause", 1, 300, 4),  // the picture, paced
      Frame(kRewardScene, "pause", 1, 300, 4),
      Frame(kRewardScene, "pause", 1000, 400, 2),
      Frame("next hand dealt", "key", 0, 50, 1),
  };
  TRun run;
  run.Output.assign(1170, 'x');
  // Byte 0 at 0 ms, ready.ans from 100 at 500 ms, the picture from 120 at
  // 1600 ms and its end at 2600 ms, the next hand at 3700 ms.
  run.Chunks = {{0, 0}, {100, 500}, {120, 1600}, {700, 2600}, {1120, 3700}};
  TPaced p = PacedPicture(run, frames);
  ASSERT_TRUE(p.Found);
  EXPECT_EQ(p.Bytes, 1000u);
  EXPECT_EQ(p.Writes, 10u);
  EXPECT_DOUBLE_EQ(p.Ms, 1000);
  EXPECT_DOUBLE_EQ(p.WritesPerSecond(), 10);
  EXPECT_FALSE(PacedPicture(run, {frames[0], frames[6]}).Found);
}

}  // namespace
