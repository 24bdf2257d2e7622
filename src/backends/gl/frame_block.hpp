#pragma once
/// The values of one frame that every program reads, in one uniform buffer written once a frame:
/// the view, the light, the sky's colours, the fog and the UI's screen. Laid out as the shaders'
/// "Frame" block under std140 (each member a mat4 or a vec4, so no padding rule comes into play).
#include <cstddef>

#include "engine/math.hpp"

namespace runner {

struct FrameBlock {
  Mat4 viewProjection{1.0f};
  Mat4 inverseViewProjection{1.0f};
  /// Screen units (the UI's) to clip space.
  Mat4 screen{1.0f};
  Vec4 cameraPosition{0.0f};
  Vec4 cameraRight{1.0f, 0.0f, 0.0f, 0.0f};
  Vec4 cameraUp{0.0f, 1.0f, 0.0f, 0.0f};
  Vec4 lightDirection{0.0f, -1.0f, 0.0f, 0.0f};
  Vec4 skyColor{0.0f};
  Vec4 horizonColor{0.0f};
  /// Fog start, density per unit, the distance where it is complete, and the particles' streak
  /// per unit of speed.
  Vec4 fog{0.0f};
};

static_assert(sizeof(FrameBlock) == 3 * 64 + 7 * 16, "FrameBlock matches the std140 layout of the Frame block");

/// The binding point the Frame block is read from.
inline constexpr unsigned kFrameBlockBinding = 0;

}  // namespace runner
