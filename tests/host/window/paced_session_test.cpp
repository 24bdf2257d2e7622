// The window host in real time, on a clock the test owns: fixed frames of 1/60 s however long a
// drawn frame takes, platform events in the frame they arrived before, an app pause that stops
// the game, and recordings that `runner sim` replays to the same trace.
#include <gtest/gtest.h>

#include <string>

#include "host/window/session_fixture.hpp"
#include "player/player_script.hpp"

namespace runner::testing {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

using PacedSessionTest = SessionFixture;

TEST_F(PacedSessionTest, SlowDrawingStillRunsSixtyFramesASecondAndReplaysTheSame) {
  platform_->drawTime = 0.025;  // 40 drawn frames a second
  pressStartAndDrag(0.31);
  playUntil(2.0);
  const std::int64_t frames = engine().time().frameCount;
  EXPECT_NEAR(static_cast<double>(frames), 120.0, 1.0);
  EXPECT_NEAR(platform_->presents, 80, 1);
  EXPECT_EQ(engine().time().deltaTime, kFrame);
  EXPECT_EQ(engine().time().timeAsDouble, static_cast<double>(frames) * static_cast<double>(kFrame));
  EXPECT_TRUE(engine().findObject("player")->getComponent<PlayerScript>()->start) << "the press started the run";

  // The press at 0.31 s belongs to the frame due at 19/60 s (the 20th), though it was taken
  // from the platform after that moment, with the frames that drawing had left behind.
  const std::string recorded = session_->recorded().text();
  EXPECT_NE(recorded.find("\n20 down "), std::string::npos) << recorded;
  EXPECT_EQ(recorded.find(" dt "), std::string::npos) << "fixed frames need no frame times:\n" << recorded;

  float replayedZ = 0.0f;
  const std::string replayed = replay(frames, replayedZ);
  EXPECT_EQ(playerZ(), replayedZ);
  EXPECT_EQ(traced_.str(), replayed) << "the window's run and its headless replay differ";
}

// Switching away pauses the game: the pause reaches the behaviours in the frame it arrived
// before, no frame runs while the app is away, and the resume restarts the clock, so the paused
// second is never simulated (no catch-up burst).
TEST_F(PacedSessionTest, APauseStopsTheGameAndTheResumeDoesNotCatchUp) {
  platform_->drawTime = 0.010;  // faster than the game: the host waits between frames
  pressStartAndDrag(0.1);
  platform_->appAt(0.905, AppEvent::Pause);
  platform_->appAt(1.905, AppEvent::Resume);
  playUntil(1.5);
  const std::int64_t atPause = engine().time().frameCount;
  const float zAtPause = playerZ();
  // Frames due at 0 .. 54/60 s, then the frame that took the pause, run at once when the pause
  // was seen (by the next draw).
  EXPECT_EQ(atPause, 56);
  for (double t : frameClock_) EXPECT_LE(t, 0.905 + platform_->drawTime + 1e-9);
  playUntil(1.9);
  EXPECT_EQ(engine().time().frameCount, atPause) << "nothing runs while paused";
  EXPECT_EQ(playerZ(), zAtPause);

  playUntil(2.405);
  // From the resume at 1.905 s: the frames due at 1.905 + k/60 s before 2.405 s, k = 0 .. 29.
  EXPECT_EQ(engine().time().frameCount, atPause + 30);
  EXPECT_EQ(engine().time().timeAsDouble, static_cast<double>(atPause + 30) * static_cast<double>(kFrame))
      << "the game's clock counts frames, not the paused second";
  const std::string recorded = session_->recorded().text();
  EXPECT_NE(recorded.find("\n56 pause\n57 resume\n"), std::string::npos) << recorded;

  float replayedZ = 0.0f;
  EXPECT_EQ(traced_.str(), replay(engine().time().frameCount, replayedZ));
  EXPECT_EQ(playerZ(), replayedZ);
}

// A machine that draws slower than 4 game frames per drawn frame runs 4 and drops the rest of
// the time, saying so once for each stretch of such drawing.
TEST_F(PacedSessionTest, DrawingFarBehindRunsFourFramesADrawAndWarnsOncePerStretch) {
  const auto warnings = [&] { return session_->host().logLines().count("drawing fell more than 4 frames behind"); };
  platform_->drawTime = 0.100;  // 6 frames of time per drawn frame
  playUntil(0.3);
  const std::int64_t frames = engine().time().frameCount, draws = session_->draws();
  playUntil(1.0);
  EXPECT_EQ(engine().time().frameCount - frames, 4 * (session_->draws() - draws));
  EXPECT_EQ(warnings(), 1);

  platform_->drawTime = 0.025;
  const std::int64_t before = engine().time().frameCount;
  playUntil(2.0);
  EXPECT_NEAR(static_cast<double>(engine().time().frameCount - before), 60.0, 2.0);
  EXPECT_EQ(warnings(), 1);

  platform_->drawTime = 0.100;
  playUntil(2.5);
  EXPECT_EQ(warnings(), 2);
}

}  // namespace
}  // namespace runner::testing
