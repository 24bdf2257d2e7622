#pragma once
/// What a picture can show, for leaving out shapes that cannot be seen: boxes along the world
/// axes, and the camera's view volume cut at a distance from the eye (where the fog is complete).
#include <array>
#include <limits>

#include "engine/math.hpp"

namespace runner {

/// A box along the world axes: its middle and half its extent on each axis.
struct Bounds {
  Vec3 center{0.0f};
  Vec3 halfExtent{0.0f};
};

/// The box that holds a shape of local half extents `half`, centred on its origin, once placed
/// by `model`.
Bounds placedBounds(const Mat4& model, Vec3 half);

class ViewVolume {
 public:
  /// A volume that holds everything.
  ViewVolume() = default;
  /// The volume that `viewProjection` shows, less what lies farther than `reach` from `eye`.
  ViewVolume(const Mat4& viewProjection, Vec3 eye, float reach);

  /// False only when no point of the box can show: it lies wholly outside one of the view
  /// volume's six planes, or wholly beyond the reach. Conservative near the volume's corners.
  bool mayShow(const Bounds& box) const;
  /// A box along the world axes that holds the whole volume (infinite for one that holds
  /// everything).
  const Bounds& extent() const { return extent_; }

 private:
  std::array<Vec4, 6> planes_{};  // inside where dot(xyz, p) + w >= 0
  Vec3 eye_{0.0f};
  float reach_ = std::numeric_limits<float>::infinity();
  bool everything_ = true;
  Bounds extent_{Vec3(0.0f), Vec3(std::numeric_limits<float>::infinity())};
};

}  // namespace runner
