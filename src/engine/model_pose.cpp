/*
 * Turns the clips being played into node matrices, and those into a skin's joint matrices. For
 * each clip with a share, poseNodes resets the sample pose to rest, lets sampleClip overwrite the
 * animated nodes, and adds the result to a weighted sum. The sum is then brought back to a proper
 * transform and multiplied down the tree into scratch.world. jointMatrices reads those matrices,
 * so it must run after poseNodes for the same model.
 */
#include "engine/model_pose.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace runner {

namespace {

using Path = ModelChannel::Path;
using Interpolation = ModelChannel::Interpolation;

// Component c of key k's value (for a cubic spline key, its value between the two tangents).
float at(const ModelChannel& ch, std::size_t width, std::size_t k, std::size_t c, std::size_t part = 1) {
  // A spline key takes three blocks of `width` floats: in-tangent, value, out-tangent. For width
  // 3, key 2, component 1 and part 1 the index is 2 × 9 + 3 + 1 = 22.
  const std::size_t stride = ch.interpolation == Interpolation::CubicSpline ? 3 * width : width;
  const std::size_t offset = ch.interpolation == Interpolation::CubicSpline ? part * width : 0;
  return ch.values[k * stride + offset + c];
}

// The channel's value at `time`, `width` floats (3, or 4 for a rotation).
void sampleChannel(const ModelChannel& ch, float time, std::size_t width, float* out) {
  // The channel must have at least one key; sampleClip skips those with none.
  const std::size_t n = ch.times.size();
  // The key at or before `time`; before the first key its value holds, after the last the last.
  const auto upper = std::upper_bound(ch.times.begin(), ch.times.end(), time);
  if (upper == ch.times.begin() || n == 1) {
    for (std::size_t c = 0; c < width; ++c) out[c] = at(ch, width, 0, c);
    return;
  }
  // With keys at 0, 1 and 2 seconds and a time of 1.5, `upper` is the key at 2, so k is 1.
  const std::size_t k = static_cast<std::size_t>(upper - ch.times.begin()) - 1;
  if (k + 1 >= n || ch.interpolation == Interpolation::Step) {
    for (std::size_t c = 0; c < width; ++c) out[c] = at(ch, width, std::min(k, n - 1), c);
    return;
  }
  const float t0 = ch.times[k], t1 = ch.times[k + 1];
  const float span = t1 - t0;
  const float s = span > 0.0f ? std::clamp((time - t0) / span, 0.0f, 1.0f) : 0.0f;
  if (ch.interpolation == Interpolation::CubicSpline) {
    const float s2 = s * s, s3 = s2 * s;
    // Hermite weights: h00 and h01 for the two values, h10 and h11 for the tangents. Halfway, at s
    // = 0.5, they are 0.5, 0.5, 0.125 and -0.125. Tangents are slopes per second, so they are also
    // multiplied by the span between the keys.
    const float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    for (std::size_t c = 0; c < width; ++c)
      out[c] = h00 * at(ch, width, k, c, 1) + h10 * span * at(ch, width, k, c, 2) + h01 * at(ch, width, k + 1, c, 1) +
               h11 * span * at(ch, width, k + 1, c, 0);
  } else if (width == 4) {
    // Keys store x, y, z, w, but the Quat constructor takes w first.
    const Quat a(at(ch, 4, k, 3), at(ch, 4, k, 0), at(ch, 4, k, 1), at(ch, 4, k, 2));
    const Quat b(at(ch, 4, k + 1, 3), at(ch, 4, k + 1, 0), at(ch, 4, k + 1, 1), at(ch, 4, k + 1, 2));
    const Quat q = glm::slerp(a, b, s);
    out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
    return;
  } else {
    for (std::size_t c = 0; c < width; ++c) out[c] = at(ch, width, k, c) + (at(ch, width, k + 1, c) - at(ch, width, k, c)) * s;
  }
  // Only a spline rotation gets this far with four floats. Blending its components does not keep
  // unit length, which a rotation needs.
  if (width == 4) {
    const float len = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2] + out[3] * out[3]);
    if (len > 1e-6f)
      for (std::size_t c = 0; c < 4; ++c) out[c] /= len;
  }
}

Mat4 compose(const NodeTransform& t) {
  return glm::translate(Mat4(1.0f), t.translation) * glm::mat4_cast(t.rotation) * glm::scale(Mat4(1.0f), t.scale);
}

NodeTransform restOf(const ModelNode& n) { return {n.translation, n.rotation, n.scale}; }

}  // namespace

void sampleClip(const ModelClip& clip, float time, std::span<NodeTransform> pose) {
  for (const ModelChannel& ch : clip.channels) {
    // Channels aimed at no node of the pose, or without keys, leave the pose as it is.
    if (ch.node < 0 || static_cast<std::size_t>(ch.node) >= pose.size() || ch.times.empty()) continue;
    NodeTransform& t = pose[static_cast<std::size_t>(ch.node)];
    float v[4] = {0, 0, 0, 1};
    switch (ch.path) {
      case Path::Translation:
        sampleChannel(ch, time, 3, v);
        t.translation = Vec3(v[0], v[1], v[2]);
        break;
      case Path::Scale:
        sampleChannel(ch, time, 3, v);
        t.scale = Vec3(v[0], v[1], v[2]);
        break;
      case Path::Rotation:
        sampleChannel(ch, time, 4, v);
        t.rotation = Quat(v[3], v[0], v[1], v[2]);
        break;
    }
  }
}

void poseNodes(const Model& model, std::span<const Animator::ClipPlay> clips, PoseScratch& scratch) {
  const std::size_t n = model.nodes.size();
  scratch.world.resize(n);
  scratch.sample.resize(n);
  // The blend is a running sum, so it starts from zeros, rotation and scale included;
  // NodeTransform's defaults would add an extra identity share.
  scratch.blend.assign(n, NodeTransform{Vec3(0.0f), Quat(0.0f, 0.0f, 0.0f, 0.0f), Vec3(0.0f)});
  float total = 0.0f;
  for (const Animator::ClipPlay& play : clips) {
    // Written as a negated comparison so that a NaN weight is skipped too.
    if (play.clip < 0 || static_cast<std::size_t>(play.clip) >= model.clips.size() || !(play.weight > 0.0f)) continue;
    // Starting each clip from rest makes nodes it does not animate count as resting, instead of
    // keeping the previous clip's sample.
    for (std::size_t i = 0; i < n; ++i) scratch.sample[i] = restOf(model.nodes[i]);
    sampleClip(model.clips[static_cast<std::size_t>(play.clip)], play.time, scratch.sample);
    const float w = play.weight;
    total += w;
    for (std::size_t i = 0; i < n; ++i) {
      NodeTransform& b = scratch.blend[i];
      const NodeTransform& s = scratch.sample[i];
      b.translation += w * s.translation;
      b.scale += w * s.scale;
      // Both signs of a quaternion are one rotation: take the one on the side of what is summed.
      const Quat q = glm::dot(b.rotation, s.rotation) < 0.0f ? -s.rotation : s.rotation;
      b.rotation = Quat(b.rotation.w + w * q.w, b.rotation.x + w * q.x, b.rotation.y + w * q.y, b.rotation.z + w * q.z);
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const ModelNode& node = model.nodes[i];
    NodeTransform local = restOf(node);
    if (total > 0.0f) {
      const NodeTransform& b = scratch.blend[i];
      // Dividing by the total means the shares need not add up to 1: weights 1 and 3 with x at 0
      // and 4 give 12 / 4 = 3.
      local.translation = b.translation / total;
      local.scale = b.scale / total;
      // Differing rotations sum to less than the total weight, so the rotation is divided by its
      // own length. A sum near zero has no usable direction and gives way to the rest rotation.
      const float len = glm::length(b.rotation);
      local.rotation = len > 1e-6f ? b.rotation / len : node.rotation;
    }
    const Mat4 m = compose(local);
    scratch.world[i] = node.parent >= 0 ? scratch.world[static_cast<std::size_t>(node.parent)] * m : m;
  }
}

void jointMatrices(const Model& model, std::size_t skin, std::span<const Mat4> world, std::span<Mat4> out) {
  if (skin >= model.skins.size()) return;
  const ModelSkin& s = model.skins[skin];
  for (std::size_t j = 0; j < s.joints.size() && j < out.size(); ++j) {
    const auto node = static_cast<std::size_t>(s.joints[j]);
    // The inverse bind matrix takes a vertex into the joint's space, and the posed matrix carries
    // it back out to the model's. A joint index outside `world`, negative ones included since the
    // cast makes them huge, gets the identity.
    out[j] = node < world.size() ? world[node] * s.inverseBind[j] : Mat4(1.0f);
  }
}

}  // namespace runner
