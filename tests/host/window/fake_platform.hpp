#pragma once
// A platform for window-host tests and the pace benchmark: an offscreen GL context, a clock the
// test owns (drawing a frame takes a set time on it, waiting moves it on), and pointer and app
// events that arrive at set moments.
#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/core/platform.hpp"
#include "host/window/offscreen.hpp"

namespace runner::testing {

class FakePlatform final : public Platform {
 public:
  static constexpr int kWidth = 540, kHeight = 960;

  /// The platform, or the reason there is no offscreen GL.
  static Result<std::unique_ptr<FakePlatform>> create() {
    auto context = OffscreenContext::create(kWidth, kHeight);
    if (!context) return context.failure();
    return std::unique_ptr<FakePlatform>(new FakePlatform(std::move(*context)));
  }

  /// Seconds that drawing and showing one frame takes on the clock.
  double drawTime = 0.025;

  /// An event that arrives at `time` (queued in time order).
  void pointerAt(double time, PointerEvent::Kind kind, Vec2 p) { arriving_.push_back({TimedEvent::Kind::Pointer, time, {kind, p}, {}}); }
  void appAt(double time, AppEvent e) { arriving_.push_back({TimedEvent::Kind::App, time, {}, e}); }
  /// A press of the pause key (Escape or P) that arrives at `time`.
  void pauseKeyAt(double time) { arriving_.push_back({TimedEvent::Kind::PauseKey, time, {}, {}}); }
  /// A press and release at `p`, arriving at `time` and 50 ms later.
  void tapAt(double time, Vec2 p) {
    pointerAt(time, PointerEvent::Kind::Down, p);
    pointerAt(time + 0.05, PointerEvent::Kind::Up, p);
  }

  /// A press of the inspector's key, reported by the next poll.
  void pressInspectorKey() { ++inspectorKey_; }
  /// The picture last drawn, RGBA, top row first.
  std::vector<std::uint8_t> pixels() const { return context_->readPixels(); }

  bool pollEvents(PlatformInput& input) override {
    while (!arriving_.empty() && arriving_.front().time <= clock_) {
      input.events.push_back(arriving_.front());
      arriving_.pop_front();
    }
    input.inspectorKey += std::exchange(inspectorKey_, 0);
    input.screenWidth = kWidth;
    input.screenHeight = kHeight;
    return true;
  }
  void drawableSize(int& width, int& height) const override {
    width = kWidth;
    height = kHeight;
  }
  void present() override {
    clock_ += drawTime;
    ++presents;
  }
  double now() const override { return clock_; }
  void waitUntil(double seconds) override {
    // Wakes early for an event that arrives first, as the real platforms do.
    if (!arriving_.empty()) seconds = std::min(seconds, arriving_.front().time);
    clock_ = std::max(clock_, seconds);
  }
  void playSound(const AudioClip&, float) override { ++sounds; }
  void setSoundOn(bool on) override { soundOn = on; }

  int sounds = 0;
  bool soundOn = true;

  int presents = 0;

 private:
  explicit FakePlatform(std::unique_ptr<OffscreenContext> context) : context_(std::move(context)) {}
  std::unique_ptr<OffscreenContext> context_;
  std::deque<TimedEvent> arriving_;
  double clock_ = 0.0;
  int inspectorKey_ = 0;
};

}  // namespace runner::testing
