#pragma once
/// Single-precision math of the game world on glm: vectors, quaternions, colours.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace runner {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

/// A colour: red, green, blue and alpha, each from 0 to 1.
struct Color {
  float r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

/// t clamped to [0, 1].
inline float clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

/// a + (b − a) × t, per component, with t used as given.
inline float lerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
inline Vec3 lerpUnclamped(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
inline Vec2 lerpUnclamped(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }
inline Color lerpUnclamped(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
/// The same blends with t clamped to [0, 1] first.
inline float lerp(float a, float b, float t) { return lerpUnclamped(a, b, clamp01(t)); }
inline Vec3 lerp(Vec3 a, Vec3 b, float t) { return lerpUnclamped(a, b, clamp01(t)); }
inline Vec2 lerp(Vec2 a, Vec2 b, float t) { return lerpUnclamped(a, b, clamp01(t)); }
inline Color lerp(Color a, Color b, float t) { return lerpUnclamped(a, b, clamp01(t)); }

/// The identity rotation.
inline Quat identityRotation() { return Quat(1.0f, 0.0f, 0.0f, 0.0f); }

/// A rotation from Euler angles in degrees, applied about z, then x, then y (the usual order for a
/// y-up, z-forward world: roll, pitch, yaw).
Quat eulerDegrees(float x, float y, float z);
inline Quat eulerDegrees(Vec3 e) { return eulerDegrees(e.x, e.y, e.z); }

/// The rotation whose forward (+z) axis points along `forward` with `up` as its up direction.
/// A zero forward gives the identity.
Quat lookRotation(Vec3 forward, Vec3 up);

/// Length of a vector; 0 for the zero vector.
inline float length(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
inline float distance(Vec3 a, Vec3 b) { return length(a - b); }

}  // namespace runner
