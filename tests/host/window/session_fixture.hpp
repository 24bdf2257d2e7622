#pragma once
// A window session on the fake platform, traced as `runner sim` traces, with the helpers the
// real-time tests share: play until a moment of the fake clock, press the start control, replay
// the recorded input headless.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "host/core/trace.hpp"
#include "host/window/fake_platform.hpp"
#include "host/window/window_host.hpp"
#include "support/game.hpp"
#include "support/scene_lookup.hpp"

namespace runner::testing {

class SessionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto platform = FakePlatform::create();
    if (!platform) GTEST_SKIP() << "no offscreen GL here: " << platform.message();
    platform_ = std::move(*platform);
    options_.host = test::shippedAssets();
    options_.scene = "Proposal3";
    options_.recordFile = "recorded";  // never written: playInWindow writes it, the session only records
    configure(options_);
    session_ = std::make_unique<WindowSession>(test::gameTypes(), *platform_, options_);
    watch_ = *WatchPath::parse("player.position");
    trace_ = std::make_unique<TraceWriter>(engine(), traced_, std::vector<WatchPath>{watch_});
    session_->host().setAfterFrame([this] {
      trace_->endFrame();
      frameClock_.push_back(platform_->now());
    });
    const auto started = session_->start();
    ASSERT_TRUE(started) << started.message();
  }
  void TearDown() override { trace_.reset(); }
  /// Changes the options before the session is made.
  virtual void configure(PlayOptions&) {}

  Engine& engine() { return session_->host().engine(); }
  /// Plays as playInWindow does until the platform's clock reaches `seconds`.
  void playUntil(double seconds) {
    while (platform_->now() < seconds) {
      ASSERT_TRUE(session_->step());
      session_->wait();
    }
  }
  /// The middle of the start control, from its rectangle as the scene lays it out.
  Vec2 startControl() {
    const SceneObject& start = test::objectIn(engine(), "startButton");
    const RectTransform* rect = start.getComponent<RectTransform>();
    return Vec2(start.localToWorld() * Vec4(rect->rectMin() + 0.5f * rect->size(), 0, 1));
  }
  /// A press of the start control, then a drag to the right, at those moments.
  void pressStartAndDrag(double at) {
    const Vec2 start = startControl();
    platform_->pointerAt(at, PointerEvent::Kind::Down, start);
    platform_->pointerAt(at + 0.05, PointerEvent::Kind::Up, start);
    platform_->pointerAt(at + 0.40, PointerEvent::Kind::Down, {200, 300});
    for (int i = 1; i <= 8; ++i) platform_->pointerAt(at + 0.40 + 0.03 * i, PointerEvent::Kind::Move, {200.0f + 15.0f * i, 300});
    platform_->pointerAt(at + 0.70, PointerEvent::Kind::Up, {320, 300});
  }
  float playerZ() { return test::objectIn(engine(), "player").position().z; }

  /// The recorded input replayed headless with `runner sim`'s defaults: the trace, and the
  /// player's z at the end.
  std::string replay(std::int64_t frames, float& z) {
    HostCore host(test::gameTypes(), options_.host);
    auto script = InputScript::parse(session_->recorded().text(), "recorded");
    EXPECT_TRUE(script) << script.message();
    if (script) host.script() = std::move(*script);
    std::ostringstream out;
    TraceWriter trace(host.engine(), out, {watch_});
    auto loaded = host.loadScene(options_.scene);
    EXPECT_TRUE(loaded) << loaded.message();
    for (std::int64_t i = 0; i < frames; ++i) {
      host.runFrame();
      trace.endFrame();
    }
    z = test::objectIn(host.engine(), "player").position().z;
    return out.str();
  }

  PlayOptions options_;
  std::unique_ptr<FakePlatform> platform_;
  std::unique_ptr<WindowSession> session_;
  WatchPath watch_;
  std::ostringstream traced_;
  std::unique_ptr<TraceWriter> trace_;
  std::vector<double> frameClock_;  // the platform's clock when each frame ran
};

}  // namespace runner::testing
