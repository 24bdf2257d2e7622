#pragma once
/// The easing step the cameras move by.
#include "engine/math.hpp"

namespace runner {

/// One easing step from `current` toward `goal`: k = rate × frameTime clamped to [0, 1], then
/// current + (goal − current) × k per component. A k of 1 returns `goal` itself, so a fast enough
/// rate lands exactly on the goal rather than an ulp short of it; a negative rate stays put.
inline Vec3 easeToward(Vec3 current, Vec3 goal, float rate, float frameTime) {
  const float k = clamp01(rate * frameTime);
  if (k == 1.0f) return goal;
  return current + (goal - current) * k;
}

}  // namespace runner
