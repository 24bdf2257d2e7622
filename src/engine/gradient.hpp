#pragma once
/// A colour gradient over [0, 1]: colour keys and alpha keys, blended linearly between keys and
/// held at the ends.
#include <vector>

#include "engine/math.hpp"

namespace runner {

struct Gradient {
  struct ColorKey {
    float time = 0;
    float r = 1, g = 1, b = 1;
  };
  struct AlphaKey {
    float time = 0;
    float alpha = 1;
  };
  /// Sorted by time (the loader sorts them). An empty list means white / opaque.
  std::vector<ColorKey> colorKeys;
  std::vector<AlphaKey> alphaKeys;

  /// The colour at t; t outside [0, 1] takes the nearest end.
  Color evaluate(float t) const;
};

}  // namespace runner
