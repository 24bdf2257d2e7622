#pragma once
/// Models from a 3D tool: meshes with their materials and textures, a node tree, skins and
/// animation clips, as a renderer draws them and a mesh collider takes its triangles from them.
/// The engine holds the data; a backend reads the file format (glTF 2.0, backends/gltf) and is
/// handed to the scene loader through the TypeRegistry (setModelReader), since the engine links
/// no file-format library. A model is loaded once per asset store and never changes.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.hpp"
#include "engine/result.hpp"

namespace runner {

/// Joints a skin may have: what one skinned draw's uniform block holds on every GL ES 3 and
/// WebGL 2 device.
inline constexpr std::size_t kMaxSkinJoints = 64;

/// One triangle list with one material. Positions, normals and texture coordinates have one entry
/// per vertex; joints and weights too when the primitive is skinned, else they are empty.
struct ModelPrimitive {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;  // (0, 0) for every vertex when the file gives none
  std::vector<std::array<std::uint8_t, 4>> joints;  // indices into the skin's joint list
  std::vector<Vec4> weights;                       // sum to 1
  std::vector<std::uint32_t> indices;              // three per triangle, each below the vertex count
  std::int32_t material = -1;                      // -1: the default white material
  Vec3 boundsMin{0.0f}, boundsMax{0.0f};           // of the positions
  bool skinned() const { return !joints.empty(); }
};

struct ModelMesh {
  std::string name;
  std::vector<ModelPrimitive> primitives;
};

/// A texture decoded to 8-bit RGBA, rows from the top (as glTF's texture coordinates count).
struct ModelTexture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  bool repeat = true;  // wrap (the sampler's default) rather than clamp
};

/// glTF's metallic-roughness material, of which the renderer draws the base colour.
struct ModelMaterial {
  std::string name;
  Color baseColor{1, 1, 1, 1};
  std::int32_t texture = -1;  // base colour texture, or -1
  float roughness = 1.0f;
  bool blend = false;         // alpha mode BLEND (see-through)
  bool doubleSided = false;
};

/// A node of the tree: its rest transform relative to its parent, and what it carries.
struct ModelNode {
  std::string name;
  std::int32_t parent = -1;  // nodes are ordered with every parent before its children
  Vec3 translation{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 scale{1.0f};
  std::int32_t mesh = -1;
  std::int32_t skin = -1;
  bool inScene = true;  // under one of the scene's root nodes (drawn and collided)
};

struct ModelSkin {
  std::string name;
  std::vector<std::int32_t> joints;  // node indices; at most kMaxSkinJoints
  std::vector<Mat4> inverseBind;     // one per joint
};

/// One animated property of one node: keyframe times (seconds, increasing) and values
/// (3 floats per key for translation and scale, 4 for a rotation quaternion x, y, z, w; a cubic
/// spline key holds in-tangent, value and out-tangent, so three times as many).
struct ModelChannel {
  enum class Path : std::uint8_t { Translation, Rotation, Scale };
  enum class Interpolation : std::uint8_t { Step, Linear, CubicSpline };
  std::int32_t node = -1;
  Path path = Path::Translation;
  Interpolation interpolation = Interpolation::Linear;
  std::vector<float> times;
  std::vector<float> values;
};

struct ModelClip {
  std::string name;
  float duration = 0.0f;  // the last keyframe's time
  std::vector<ModelChannel> channels;
};

class Model {
 public:
  /// Unique to this model in the process, for caches that outlive a model (a reload makes new
  /// ones): never reused, unlike an address.
  std::uint64_t serial = nextSerial();
  /// The path the scene names it by ("models/character.glb").
  std::string path;
  /// The files it named and were read with it (buffers, images), as paths under the assets folder.
  std::vector<std::string> besideFiles;
  std::vector<ModelNode> nodes;
  std::vector<ModelMesh> meshes;
  std::vector<ModelMaterial> materials;
  std::vector<ModelTexture> textures;
  std::vector<ModelSkin> skins;
  std::vector<ModelClip> clips;
  /// Bounds of every drawn mesh at rest (node transforms applied), in the model's space.
  Vec3 boundsMin{0.0f}, boundsMax{0.0f};

  /// The index of the mesh or clip of that name, or -1.
  std::int32_t findMesh(std::string_view name) const;
  std::int32_t findClip(std::string_view name) const;
  /// The node's transform relative to its parent at rest.
  static Mat4 localMatrix(const ModelNode& node);
  /// Every node's rest transform in the model's space, parents first (out has nodes.size()).
  void restPose(std::span<Mat4> out) const;
  /// The names of the meshes or clips, comma separated, for messages.
  std::string meshNames() const;
  std::string clipNames() const;

 private:
  static std::uint64_t nextSerial();
};

/// What a model reader is given: the file's bytes, and a way to read the files it names
/// (buffers and images beside it), each refused when it leaves the assets folder, is not a
/// regular file or passes the model's byte budget.
struct ModelFile {
  std::string path;                     // as the scene names it
  std::span<const std::uint8_t> bytes;  // the whole file
  std::function<Result<std::vector<std::uint8_t>>(std::string_view uri)> readBeside;
};

/// Turns a model file into a Model (its path left for the caller to set), or says why not in
/// lines that name the file.
using ModelReader = Result<std::unique_ptr<Model>> (*)(const ModelFile& file);

/// The largest model file, and the most bytes its buffers and images may add.
inline constexpr std::size_t kMaxModelFileBytes = 32u << 20;
inline constexpr std::size_t kMaxModelBesideBytes = 64u << 20;

/// The triangles of a model for a collider, in the model's space: every instance of `mesh` (every
/// mesh of the scene when it is empty) placed by its node's rest transform. A skinned mesh is taken
/// at its rest pose. Positions and three indices per triangle.
struct ModelTriangles {
  std::vector<Vec3> positions;
  std::vector<std::uint32_t> indices;
};
ModelTriangles modelTriangles(const Model& model, std::string_view mesh);

}  // namespace runner
