#pragma once
/// Shapes drawn many at a time: one instanced draw per program and mesh, every shape's values in
/// one GL buffer of instance records. A shape keeps its place in its batch for as long as it is
/// drawn in that batch frame after frame, so a frame writes to the GPU only the records that
/// changed (a shape moved, faded or recoloured, came into view or left it); a still scene writes
/// none. See-through shapes, which must be drawn in the order of their depth, go through a stream
/// of their own, written where it differs from the last frame's and drawn in runs of one mesh.
///
/// Batches go by program and mesh only, never by material: what a material gives a shape (colour,
/// gloss, cut-off, tiles, lit) is per instance, so shapes of any materials that share a program
/// and a mesh are one draw. A new mesh joins by adding its buffers to the span given to init (its
/// index is its batch's mesh; up to kMaxMeshes); a new per-shape value by a field of Instance and
/// an attribute after the last (pointInstances and the shaders' aLook); a material that needs
/// other shader code by a program of its own (kPrograms, the programs given to init, and the
/// renderer's choice of program for a look). Needs a current GL context for every call after
/// construction, the one init ran in.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "backends/gl/gl_api.hpp"
#include "backends/gl/shape_index.hpp"
#include "engine/math.hpp"

namespace runner {

/// What one instance of a mesh is drawn with: the shader's per-instance attributes 2 to 10.
struct Instance {
  float model[12];   // the model matrix's columns, their first three rows (the fourth is 0 0 0 1)
  float normal[9];   // the matrix for normals (inverse transpose of the model's 3 × 3), by columns
  float color[4];
  float look[4];     // gloss, dissolve cut-off, tile size, 1 when lit (else 0)
};

/// Sets the record's placement: `model`'s first three rows and the matrix for its normals.
void placeInstance(Instance& record, const Mat4& model);
/// Points the instance attributes (2 to 10) at the records of the bound GL_ARRAY_BUFFER from
/// `firstRecord` on, in the bound vertex array.
void pointInstances(std::uint32_t firstRecord);

/// A mesh's vertex (position, normal) and 16-bit index buffers.
struct GpuMesh {
  GLuint vbo = 0, ibo = 0;
  GLsizei count = 0;
};

class InstanceBatches {
 public:
  /// The world's programs, in the order opaque shapes are drawn: plain, then dissolving.
  static constexpr std::size_t kPrograms = 2;
  static constexpr std::size_t kMaxMeshes = 8;

  InstanceBatches() = default;
  ~InstanceBatches();
  InstanceBatches(const InstanceBatches&) = delete;
  InstanceBatches& operator=(const InstanceBatches&) = delete;

  /// Makes the buffer and one vertex array per batch. `meshes` (at most kMaxMeshes) and
  /// `programs` stay the caller's and must outlive this.
  void init(std::span<const GpuMesh> meshes, std::array<GLuint, kPrograms> programs);

  /// Opens a frame: the shapes put until endFrame are this frame's opaque ones.
  void beginFrame();
  /// Shape `key` (an address that names the same shape from frame to frame: its renderer, a part
  /// of the figure) is drawn this frame with `program` and `mesh` as `instance`.
  void put(const void* key, std::size_t program, std::size_t mesh, const Instance& instance);
  /// Drops the shapes not put this frame and writes the records that changed to the GPU.
  void endFrame();
  /// Draws every opaque batch: program by program, mesh by mesh (binds the programs).
  void drawOpaque() const;

  /// This frame's see-through shapes, in the order given (farthest first), replacing the last's.
  void clearOrdered() { ordered_.clear(), runs_.clear(); }
  void putOrdered(std::size_t program, std::size_t mesh, const Instance& instance);
  /// Writes the stream where it differs from the last frame's, then draws it in runs of one
  /// program and mesh, in order (binds the programs).
  void drawOrdered();

 private:
  struct Batch {
    std::vector<Instance> records;
    std::vector<const void*> keys;
    std::vector<std::uint32_t> stamps;  // the frame each record was last put
    std::uint32_t base = 0, capacity = 0;  // the batch's room in the buffer, in records
    std::uint32_t dirtyBegin = 0, dirtyEnd = 0;
    GLuint vao = 0;
  };
  struct Run {
    std::uint8_t program = 0, mesh = 0;
    std::uint32_t first = 0, count = 0;
  };

  static std::uint32_t batchOf(std::size_t program, std::size_t mesh) {
    return static_cast<std::uint32_t>(program * kMaxMeshes + mesh);
  }
  void makeVao(GLuint& vao, std::size_t mesh, std::uint32_t firstRecord);
  void removeAt(std::uint32_t batch, std::uint32_t index);
  static void markDirty(Batch& batch, std::uint32_t index);
  /// Lays the batches out anew in a bigger buffer when one has outgrown its room.
  void grow();

  std::span<const GpuMesh> meshes_;
  std::array<GLuint, kPrograms> programs_{};
  GLuint buffer_ = 0;
  std::uint32_t frame_ = 0;
  std::array<Batch, kPrograms * kMaxMeshes> batches_{};
  ShapeIndex members_;
  // The see-through stream: this frame's records, what the GPU holds, the runs, the room.
  std::vector<Instance> ordered_, orderedHeld_;
  std::vector<Run> runs_;
  std::uint32_t orderedBase_ = 0, orderedCapacity_ = 0;
  std::array<GLuint, kMaxMeshes> orderedVaos_{};
};

}  // namespace runner
