#pragma once
/// The bounds that scene data keeps to: far beyond anything a course needs, and small enough
/// that what the physics and the transforms compute from them (products of masses, sizes,
/// scales and distances) stays finite in single floats.
#include "engine/reflect.hpp"

namespace runner {

/// How far from the origin a position or offset may lie, in world units (per axis).
inline constexpr double kWorldReach = 1e6;
/// The largest size of a collider, a drawn shape or a particle, in world units (per axis).
inline constexpr double kLargestSize = 1e5;
/// The heaviest body.
inline constexpr double kLargestMass = 1e6;
/// The smallest and largest part of an object's scale, its parents' scales applied (either sign).
inline constexpr double kSmallestScale = 1e-4;
inline constexpr double kLargestScale = 1e4;
/// The strongest gravity, per axis, in world units per second squared.
inline constexpr double kStrongestGravity = 1e4;

/// Field ranges built from those bounds.
inline constexpr FieldRange kSizeRange{0.0, kLargestSize};
inline constexpr FieldRange kOffsetRange{-kWorldReach, kWorldReach};

}  // namespace runner
