#pragma once
// Number conversions of the player's read-outs, kept free of the behaviour so that their edge
// cases (teleports, zero-length frames) live in one place.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/math.hpp"

namespace runner {

/// Room for "Speed: " and any 32-bit signed number.
inline constexpr std::size_t kSpeedReadoutCapacity = 32;

/// `value` rounded down, clamped to the 32-bit signed range (NaN gives 0), so a teleport shows a
/// large number rather than whatever an out-of-range conversion would leave.
std::int32_t floorToInt32Saturated(float value);

/// Writes "Speed: " followed by `speed` in decimal into `buffer`; the view points into it.
std::string_view formatSpeedReadout(std::int32_t speed, std::array<char, kSpeedReadoutCapacity>& buffer);

/// The "run" animation value: the length of (from − to) / dt, divided by 50; 0 when dt is 0.
float runAnimationValue(Vec3 stepStart, Vec3 previousStepStart, float dt);

}  // namespace runner
