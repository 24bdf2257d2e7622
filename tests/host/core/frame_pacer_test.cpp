// The pacer's clock on its own, where rounding would bite: a host that waits until the next
// frame's time must find that frame due then, whatever the clock's origin and frame time.
#include <gtest/gtest.h>

#include <cmath>

#include "host/core/frame_pacer.hpp"

namespace runner {
namespace {

TEST(FramePacer, WaitingUntilTheNextFrameTimeAlwaysFindsOneDue) {
  for (float frameTime : {1.0f / 60.0f, 1.0f / 30.0f, 1.0f / 144.0f, 0.1f}) {
    for (double origin : {0.0, 0.1, 12345.678901, 1e6 + 1.0 / 3.0}) {
      SCOPED_TRACE(testing::Message() << "frame time " << frameTime << ", clock from " << origin);
      FramePacer pacer(frameTime);
      EXPECT_EQ(pacer.framesDue(origin), 1) << "the first frame is due at once";
      std::int64_t frames = 1;
      for (int i = 0; i < 1000; ++i) {
        const double next = pacer.nextFrameTime();
        ASSERT_GT(next, origin);
        ASSERT_EQ(pacer.framesDue(std::nextafter(next, 0.0)), 0);
        ASSERT_EQ(pacer.framesDue(next), 1);
        ++frames;
      }
      // No drift: frame k falls due k frame times after the start, to the clock's precision.
      EXPECT_NEAR(pacer.nextFrameTime() - origin, static_cast<double>(frames) * frameTime, 1e-6);
    }
  }
}

TEST(FramePacer, FallingBehindRunsAtMostFourAndDropsTheRest) {
  const float dt = 1.0f / 60.0f;
  FramePacer pacer(dt);
  ASSERT_EQ(pacer.framesDue(10.0), 1);
  EXPECT_EQ(pacer.framesDue(10.0 + 2.5 * dt), 2);
  EXPECT_FALSE(pacer.dropEpisodeBegan());
  // Ten frames' time later: 10 are due, 4 run, the 6 oldest are dropped.
  EXPECT_EQ(pacer.framesDue(10.0 + 12.5 * dt), 4);
  EXPECT_NEAR(pacer.droppedSeconds(), 6.0 * dt, 1e-9);
  EXPECT_TRUE(pacer.dropEpisodeBegan());
  // The frames run are the latest due, and the clock keeps its phase.
  EXPECT_NEAR(pacer.dueTime(3), 10.0 + 12.0 * dt, 1e-9);
  EXPECT_NEAR(pacer.nextFrameTime(), 10.0 + 13.0 * dt, 1e-9);
  EXPECT_EQ(pacer.framesDue(10.0 + 30.0 * dt), 4);
  EXPECT_FALSE(pacer.dropEpisodeBegan()) << "still the same episode";
  EXPECT_EQ(pacer.framesDue(10.0 + 31.5 * dt), 1);
  EXPECT_EQ(pacer.framesDue(10.0 + 40.0 * dt), 4);
  EXPECT_FALSE(pacer.dropEpisodeBegan()) << "a moment without drops does not end the episode";
  EXPECT_EQ(pacer.framesDue(10.0 + 100.0 * dt), 4);
  EXPECT_TRUE(pacer.dropEpisodeBegan()) << "a new one after a second without drops";

  pacer.pause();
  EXPECT_EQ(pacer.framesDue(100.0), 0);
  EXPECT_TRUE(std::isinf(pacer.nextFrameTime()));
  pacer.resume(100.0);
  EXPECT_EQ(pacer.framesDue(100.0 + 1.5 * dt), 2) << "paused time is never simulated";
}

}  // namespace
}  // namespace runner
