/*
 * Converts floats to whole numbers, writes the speed text into the caller's buffer and scales
 * movement for animation, keeping no state between calls.
 */
#include "player/speed_readout.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace runner {

std::int32_t floorToInt32Saturated(float value) {
  // NaN fails both range tests below, so it must leave before the cast.
  if (std::isnan(value)) return 0;
  const float down = std::floor(value);
  // 2^31 is exactly representable; every float below it and at or above −2^31 converts safely.
  constexpr float kTop = 2147483648.0f;
  if (down >= kTop) return std::numeric_limits<std::int32_t>::max();
  if (down < -kTop) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(down);
}

std::string_view formatSpeedReadout(std::int32_t speed, std::array<char, kSpeedReadoutCapacity>& buffer) {
  constexpr std::string_view kPrefix = "Speed: ";
  std::memcpy(buffer.data(), kPrefix.data(), kPrefix.size());
  char* const first = buffer.data() + kPrefix.size();
  // At most 7 + 11 of the 32 characters are used, so the conversion cannot run out of room; no
  // terminating zero is written.
  const auto result = std::to_chars(first, buffer.data() + buffer.size(), speed);
  return std::string_view(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
}

float runAnimationValue(Vec3 stepStart, Vec3 previousStepStart, float dt) {
  if (dt == 0.0f) return 0.0f;
  return length((stepStart - previousStepStart) / dt) / 50.0f;
}

}  // namespace runner
