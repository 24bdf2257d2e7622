#pragma once
/// A model's meshes and textures on the GPU, uploaded once the first time a renderer draws the
/// model and kept for as long as the renderer lives (a model never changes; a reload is a new
/// model). Each primitive is a vertex array of its own: position, normal, texture coordinates
/// and, for a skinned one, joints and weights, with 32-bit indices, the per-instance attributes
/// left for the draw to point at its records.
#include <cstdint>
#include <vector>

#include "backends/gl/gl_api.hpp"
#include "engine/math.hpp"
#include "engine/model.hpp"

namespace runner {

/// One primitive ready to draw: its buffers, texture and base colour.
struct GpuPrimitive {
  GLuint vao = 0, vbo = 0, ibo = 0, texture = 0;  // texture 0: the plain white one
  GLsizei count = 0;
  Color baseColor{1, 1, 1, 1};
  float gloss = 0.0f;
  bool skinned = false;
  bool seeThrough = false;  // the material blends, or its colour is not opaque
};

struct GpuModel {
  std::uint64_t serial = 0;
  /// By the model's mesh index: where its primitives start in `primitives`, and how many.
  std::vector<std::uint32_t> firstPrimitive, primitiveCount;
  std::vector<GpuPrimitive> primitives;
  std::vector<GLuint> textures;
  /// Every node's matrix at rest, in the model's space (the placement of unskinned meshes).
  std::vector<Mat4> rest;
};

/// The attribute locations a model's vertices use beside the shapes' 0 (position) and 1
/// (normal); the instance attributes take 2 to 10.
inline constexpr GLuint kUvAttribute = 11, kJointsAttribute = 12, kWeightsAttribute = 13;

/// Uploads the model's primitives and textures (a current GL context needed; a vertex array is
/// left unbound). Images are given mipmaps, so that far stripes and chequers blend.
void uploadModel(const Model& model, GpuModel& out);
/// Deletes what uploadModel made.
void releaseModel(GpuModel& gpu);

}  // namespace runner
