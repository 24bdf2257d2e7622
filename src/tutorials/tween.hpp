#pragma once
/// The hints' frame-by-frame motion: a step run once a frame over a span of game time.
#include <type_traits>

#include "engine/math.hpp"
#include "engine/sequence.hpp"
#include "engine/time.hpp"

namespace runner {

/// One frame of a tween: the frame time elapsed as the frame begins (0 in the first) and once
/// this frame's time is added.
struct TweenFrame {
  float before = 0.0f;
  float after = 0.0f;
  float duration = 0.0f;
  /// How far along, 0 to 1, as the frame begins: opens on the start value, never quite ends.
  float progressBefore() const { return clamp01(before / duration); }
  /// How far along, 0 to 1, with this frame counted: shows progress at once, lands on the end.
  float progressAfter() const { return clamp01(after / duration); }
};

/// Runs `step(frame)` once a frame, from the frame it is awaited in, until `duration` seconds of
/// frame time have passed: the last call is in the frame whose time reaches it, and the awaiting
/// sequence goes on in the next frame, as soon as its wait for that frame ends. A `step` that
/// returns a bool ends the tween at once by returning false (no wait for another frame).
///
/// `time` is the engine's, which outlives every sequence. `step` is kept by value; it may refer
/// to the awaiting sequence's locals, which live while that sequence waits on this one.
template <class Step>
Sequence tween(const Time& time, float duration, Step step) {
  float elapsed = 0.0f;
  while (elapsed < duration) {
    const TweenFrame frame{elapsed, elapsed + time.deltaTime, duration};
    elapsed = frame.after;
    if constexpr (std::is_same_v<std::invoke_result_t<Step&, const TweenFrame&>, bool>) {
      if (!step(frame)) co_return;
    } else {
      step(frame);
    }
    co_await NextFrame();
  }
}

}  // namespace runner
