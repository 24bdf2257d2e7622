/*
 * Computes a gradient's colour at a point by sampling each channel separately. evaluate clamps the
 * position, then sample finds the surrounding keys, which must be sorted by time.
 */
#include "engine/gradient.hpp"

namespace runner {

namespace {
// Linear blend between the two keys around t, or the nearest key's value outside them.
template <class Key, class Get>
float sample(const std::vector<Key>& keys, float t, float fallback, Get get) {
  if (keys.empty()) return fallback;
  if (t <= keys.front().time) return get(keys.front());
  if (t >= keys.back().time) return get(keys.back());
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (t <= keys[i].time) {
      const Key& a = keys[i - 1];
      const Key& b = keys[i];
      const float span = b.time - a.time;
      // With keys at 0.2 and 0.6, t = 0.3 gives u = 0.25, a quarter of the way from a to b.
      const float u = span > 0.0f ? (t - a.time) / span : 1.0f;
      return get(a) + (get(b) - get(a)) * u;
    }
  }
  // A NaN position ends up here, since every comparison with it is false.
  return get(keys.back());
}
}  // namespace

Color Gradient::evaluate(float t) const {
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  Color c;
  c.r = sample(colorKeys, t, 1.0f, [](const ColorKey& k) { return k.r; });
  c.g = sample(colorKeys, t, 1.0f, [](const ColorKey& k) { return k.g; });
  c.b = sample(colorKeys, t, 1.0f, [](const ColorKey& k) { return k.b; });
  c.a = sample(alphaKeys, t, 1.0f, [](const AlphaKey& k) { return k.alpha; });
  return c;
}

}  // namespace runner
