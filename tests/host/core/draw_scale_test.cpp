// The drawing scale of the real-time hosts: it follows the device's pixel ratio up to the cap,
// falls a step at a time while drawn frames miss their time (never below half), rises again
// after a calm stretch, and waits longer before trying a scale it had to leave again.
#include <gtest/gtest.h>

#include "host/core/draw_scale.hpp"

namespace runner {
namespace {

/// Draws `count` frames `gap` seconds apart from `clock` on; returns how many changed the scale.
int draw(DrawScale& scale, double& clock, int count, double gap) {
  int changes = 0;
  for (int i = 0; i < count; ++i) {
    clock += gap;
    changes += scale.frameDrawn(clock) ? 1 : 0;
  }
  return changes;
}

TEST(DrawScaleTest, ThePixelRatioIsTheDevicesUpToTwo) {
  DrawScale scale;
  EXPECT_EQ(scale.pixelRatio(1.0), 1.0);
  EXPECT_EQ(scale.pixelRatio(1.5), 1.5);
  EXPECT_EQ(scale.pixelRatio(3.0), 2.0);
  EXPECT_EQ(scale.pixelRatio(0.5), 1.0);
}

TEST(DrawScaleTest, FramesOnTimeKeepTheFullScale) {
  DrawScale scale;
  double clock = 0.0;
  EXPECT_EQ(draw(scale, clock, 3000, 1.0 / 60.0), 0);
  // A few late frames and long stalls (a hidden page) are not a slow machine.
  for (int i = 0; i < 20; ++i) {
    draw(scale, clock, 28, 1.0 / 60.0);
    draw(scale, clock, 2, 0.04);
    draw(scale, clock, 1, 2.0);
  }
  EXPECT_EQ(scale.scale(), 1.0);
}

TEST(DrawScaleTest, SlowFramesLowerTheScaleStepByStepNeverBelowHalf) {
  DrawScale scale;
  double clock = 0.0;
  draw(scale, clock, 1, 1.0 / 60.0);
  // A third of a window missed: one step down per window.
  EXPECT_EQ(draw(scale, clock, DrawScale::kWindow, 0.1), 1);
  EXPECT_EQ(scale.scale(), 0.85);
  draw(scale, clock, 20 * DrawScale::kWindow, 0.1);
  EXPECT_EQ(scale.scale(), 0.5);
  EXPECT_EQ(scale.pixelRatio(3.0), 1.0);
}

TEST(DrawScaleTest, RoomAgainRaisesItAndAScaleOutOfReachIsTriedLessOften) {
  DrawScale scale;
  double clock = 0.0;
  draw(scale, clock, 1 + 2 * DrawScale::kWindow, 0.1);
  ASSERT_EQ(scale.scale(), 0.7);
  EXPECT_EQ(draw(scale, clock, DrawScale::kCalm - 1, 1.0 / 60.0), 0);
  EXPECT_EQ(draw(scale, clock, 1, 1.0 / 60.0), 1);
  EXPECT_EQ(scale.scale(), 0.85);
  // Too slow again at once: back down, and the next try waits twice as long.
  EXPECT_EQ(draw(scale, clock, DrawScale::kWindow, 0.1), 1);
  EXPECT_EQ(scale.scale(), 0.7);
  EXPECT_EQ(draw(scale, clock, 2 * DrawScale::kCalm - 1, 1.0 / 60.0), 0);
  EXPECT_EQ(draw(scale, clock, 1, 1.0 / 60.0), 1);
  EXPECT_EQ(scale.scale(), 0.85);
  draw(scale, clock, 10 * DrawScale::kLongestCalm, 1.0 / 60.0);
  EXPECT_EQ(scale.scale(), 1.0);
}

}  // namespace
}  // namespace runner
