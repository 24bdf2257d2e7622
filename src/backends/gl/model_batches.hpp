#pragma once
/// Models drawn many at a time, as the built-in shapes are: every primitive of a model is one
/// instanced draw of all the renderers that show it this frame (each instance its node's
/// placement, its material's base colour and the renderer's shading), grouped by program and
/// primitive; a skinned primitive is one draw per renderer, its joint matrices (at most
/// kMaxSkinJoints) in a uniform block written just before it. A model's buffers and textures go
/// to the GPU the first time it is drawn (gpu_model.hpp). Opaque models are drawn with the opaque
/// shapes; see-through ones (a fading renderer, a blending material) after them, blended, in the
/// order they were put. Needs a current GL context for every call after construction.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "backends/gl/gl_api.hpp"
#include "backends/gl/gpu_model.hpp"
#include "backends/gl/instance_batches.hpp"
#include "engine/animation.hpp"
#include "engine/model.hpp"
#include "engine/model_pose.hpp"

namespace runner {

/// The binding point of the skinned program's "Skin" block.
inline constexpr unsigned kSkinBlockBinding = 1;

class ModelBatches {
 public:
  /// The model programs: unskinned, unskinned with the dissolve, and skinned.
  static constexpr std::size_t kPrograms = 3;

  ModelBatches() = default;
  ~ModelBatches();
  ModelBatches(const ModelBatches&) = delete;
  ModelBatches& operator=(const ModelBatches&) = delete;

  /// Makes the instance stream and the skin block's buffer; `programs` stay the caller's.
  void init(std::array<GLuint, kPrograms> programs);

  /// Opens a frame: the models put until the draws are this frame's.
  void beginFrame();
  /// `model` (its mesh `onlyMesh` alone when that is not -1) drawn at `placement`, the model's
  /// space placed in the world; `shading` gives what the renderer's material adds: its alpha
  /// (color[3]), dissolve cut-off (look[1]) and lighting (look[3]). Posed by `animator`'s clips
  /// when it is not null; at rest otherwise.
  void put(const Model& model, std::int32_t onlyMesh, const Mat4& placement, const Instance& shading,
           const Animator* animator);
  /// Writes this frame's records and draws the opaque models (binds the programs).
  void drawOpaque();
  /// Draws the see-through ones; the caller has set blending and left depth writes off.
  void drawSeeThrough();

 private:
  struct Draw {
    std::uint32_t order = 0;  // see-through last, then program, model and primitive
    const GpuPrimitive* primitive = nullptr;
    std::int32_t skin = -1;   // where its joint matrices start in joints_, or -1
    std::uint32_t jointCount = 0;
    std::uint8_t program = 0;
    bool seeThrough = false;
    Instance record{};
  };
  GpuModel& gpuFor(const Model& model);
  void drawRange(std::size_t begin, std::size_t end);

  std::array<GLuint, kPrograms> programs_{};
  GLuint stream_ = 0, skinBuffer_ = 0, white_ = 0;
  std::uint32_t streamCapacity_ = 0;
  // Uploaded models by serial: an ordered map, so that models keep their order of first drawing
  // from run to run (their draws are sorted by it).
  std::map<std::uint64_t, std::unique_ptr<GpuModel>> models_;
  std::map<std::uint64_t, std::uint32_t> rank_;
  std::vector<Draw> draws_;
  std::vector<Instance> records_;
  std::vector<Mat4> joints_;
  std::size_t firstSeeThrough_ = 0;
  PoseScratch pose_;
};

}  // namespace runner
