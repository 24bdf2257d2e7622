#pragma once
/// The frame's time facts, the same all through a frame (except deltaTime in physics handlers).
#include <cstdint>

namespace runner {

struct Time {
  /// Seconds since the last frame; inside contact handlers, the fixed step.
  float deltaTime = 0.0f;
  /// Game seconds since the app started, as a single float.
  float time = 0.0f;
  /// The same clock in double: sequence and delayed-call wake-ups use it, so long runs don't drift.
  double timeAsDouble = 0.0;
  /// Frames since the app started; the first frame is 1.
  std::int64_t frameCount = 0;
  /// Length of one physics step.
  float fixedDeltaTime = 0.02f;
  /// The frame rate the app asks the platform for; -1 for the platform's default.
  int targetFrameRate = -1;
};

}  // namespace runner
