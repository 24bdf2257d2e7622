#include "engine/view_volume.hpp"

#include <cmath>

namespace runner {

Bounds placedBounds(const Mat4& model, Vec3 half) {
  const Vec3 x = glm::abs(Vec3(model[0])), y = glm::abs(Vec3(model[1])), z = glm::abs(Vec3(model[2]));
  return {Vec3(model[3]), x * half.x + y * half.y + z * half.z};
}

ViewVolume::ViewVolume(const Mat4& viewProjection, Vec3 eye, float reach)
    : eye_(eye), reach_(reach), everything_(false) {
  // The clip-space planes −w ≤ x, y, z ≤ w, each a sum or difference of the matrix's rows.
  const auto row = [&](int i) {
    return Vec4(viewProjection[0][i], viewProjection[1][i], viewProjection[2][i], viewProjection[3][i]);
  };
  const Vec4 w = row(3);
  for (int axis = 0; axis < 3; ++axis) {
    planes_[2 * axis] = w + row(axis);
    planes_[2 * axis + 1] = w - row(axis);
  }
  // The extent: the box of the volume's eight corners, within the box of the reach around the
  // eye. A projection that puts a corner at infinity (or none at all) leaves the reach's box.
  Vec3 low = eye - Vec3(reach), high = eye + Vec3(reach);
  const Mat4 inverse = glm::inverse(viewProjection);
  Vec3 cornersLow(std::numeric_limits<float>::infinity()), cornersHigh(-std::numeric_limits<float>::infinity());
  bool finite = true;
  for (int i = 0; i < 8; ++i) {
    const Vec4 c = inverse * Vec4((i & 1) != 0 ? 1.0f : -1.0f, (i & 2) != 0 ? 1.0f : -1.0f, (i & 4) != 0 ? 1.0f : -1.0f, 1.0f);
    if (!(c.w > 0.0f)) {
      finite = false;
      break;
    }
    const Vec3 p = Vec3(c) / c.w;
    cornersLow = glm::min(cornersLow, p);
    cornersHigh = glm::max(cornersHigh, p);
  }
  if (finite) {
    low = glm::max(low, cornersLow);
    high = glm::min(high, cornersHigh);
  }
  extent_ = {0.5f * (low + high), glm::max(0.5f * (high - low), Vec3(0.0f))};
}

bool ViewVolume::mayShow(const Bounds& box) const {
  if (everything_) return true;
  for (const Vec4& p : planes_) {
    const Vec3 n(p);
    // The box's corner farthest along the plane's inward normal is still outside.
    if (glm::dot(n, box.center) + p.w < -glm::dot(glm::abs(n), box.halfExtent)) return false;
  }
  const Vec3 gap = glm::max(glm::abs(eye_ - box.center) - box.halfExtent, Vec3(0.0f));
  return glm::dot(gap, gap) <= reach_ * reach_;
}

}  // namespace runner
