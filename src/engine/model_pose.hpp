#pragma once
/// A model's nodes posed by the clips an animator plays: each clip sampled at its time (step,
/// linear or cubic spline keys), the clips blended by their shares, the nodes' matrices composed
/// parents first, and a skin's joint matrices from them. Pure math on the model's data, for a
/// renderer (and tests); nothing here allocates once the scratch has grown to the model.
#include <span>
#include <vector>

#include "engine/animation.hpp"
#include "engine/model.hpp"

namespace runner {

/// A node's local transform as parts.
struct NodeTransform {
  Vec3 translation{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 scale{1.0f};
};

/// The value of one clip's channels at `time` applied over `pose` (one entry per node; nodes the
/// clip does not animate keep what `pose` holds).
void sampleClip(const ModelClip& clip, float time, std::span<NodeTransform> pose);

/// Working memory for posing, kept by the caller so that a frame allocates nothing.
struct PoseScratch {
  std::vector<NodeTransform> sample, blend;
  std::vector<float> weight;
  std::vector<Mat4> world;
};

/// Every node's matrix in the model's space (scratch.world), posed by `clips` blended by their
/// shares; the rest pose where none play.
void poseNodes(const Model& model, std::span<const Animator::ClipPlay> clips, PoseScratch& scratch);

/// The joint matrices of `skin` (joint's posed matrix × its inverse bind matrix), from the
/// matrices poseNodes left in `world`; out has room for the skin's joints.
void jointMatrices(const Model& model, std::size_t skin, std::span<const Mat4> world, std::span<Mat4> out);

}  // namespace runner
