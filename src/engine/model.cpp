/*
 * Finds a model's parts by name and flattens its node tree into rest matrices and collider
 * triangles. modelTriangles has restPose fill one matrix for each node, then moves the vertices of
 * the chosen meshes by them. Both lean on the order of the nodes: a parent's matrix must be
 * finished before a child reads it.
 */
#include "engine/model.hpp"

#include <glm/gtc/matrix_transform.hpp>

namespace runner {

namespace {

template <class Items>
std::int32_t findByName(const Items& items, std::string_view name) {
  // Of several items with the same name, the first is found.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].name == name) return static_cast<std::int32_t>(i);
  return -1;
}

template <class Items>
std::string namesOf(const Items& items) {
  std::string s;
  for (const auto& item : items) {
    if (item.name.empty()) continue;
    if (!s.empty()) s += ", ";
    s += item.name;
  }
  return s.empty() ? std::string("none") : s;
}

}  // namespace

std::uint64_t Model::nextSerial() {
  // The first serial given out is 1, so 0 never belongs to a model.
  static std::uint64_t next = 0;
  return ++next;
}

std::int32_t Model::findMesh(std::string_view name) const { return findByName(meshes, name); }
std::int32_t Model::findClip(std::string_view name) const { return findByName(clips, name); }
std::string Model::meshNames() const { return namesOf(meshes); }
std::string Model::clipNames() const { return namesOf(clips); }

Mat4 Model::localMatrix(const ModelNode& node) {
  return glm::translate(Mat4(1.0f), node.translation) * glm::mat4_cast(node.rotation) *
         glm::scale(Mat4(1.0f), node.scale);
}

void Model::restPose(std::span<Mat4> out) const {
  // A span shorter than the tree gets its first nodes only, which are still complete because
  // parents come first.
  for (std::size_t i = 0; i < nodes.size() && i < out.size(); ++i) {
    const ModelNode& n = nodes[i];
    const Mat4 local = localMatrix(n);
    out[i] = n.parent >= 0 ? out[static_cast<std::size_t>(n.parent)] * local : local;
  }
}

ModelTriangles modelTriangles(const Model& model, std::string_view mesh) {
  ModelTriangles out;
  std::vector<Mat4> world(model.nodes.size(), Mat4(1.0f));
  model.restPose(world);
  const std::int32_t only = mesh.empty() ? -1 : model.findMesh(mesh);
  // Without this return an unknown name would leave `only` at -1, which below means every mesh.
  if (!mesh.empty() && only < 0) return out;
  auto add = [&](const ModelMesh& m, const Mat4& at) {
    for (const ModelPrimitive& p : m.primitives) {
      const auto base = static_cast<std::uint32_t>(out.positions.size());
      for (const Vec3& v : p.positions) out.positions.push_back(Vec3(at * Vec4(v, 1.0f)));
      // A primitive's indices count from its own first vertex. With 24 vertices gathered before
      // it, its index 2 becomes 26.
      for (std::uint32_t i : p.indices) out.indices.push_back(base + i);
    }
  };
  bool placed = false;
  for (std::size_t i = 0; i < model.nodes.size(); ++i) {
    const ModelNode& n = model.nodes[i];
    if (!n.inScene || n.mesh < 0 || (only >= 0 && n.mesh != only)) continue;
    // A skinned mesh is placed by its joints, not its node; at rest that is the bind pose, in
    // which the vertices already sit where the file put them.
    add(model.meshes[static_cast<std::size_t>(n.mesh)], n.skin >= 0 ? Mat4(1.0f) : world[i]);
    placed = true;
  }
  // A named mesh that no node of the scene draws is taken in its own space.
  if (!placed && only >= 0) add(model.meshes[static_cast<std::size_t>(only)], Mat4(1.0f));
  return out;
}

}  // namespace runner
