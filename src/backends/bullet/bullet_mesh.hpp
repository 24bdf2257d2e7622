#pragma once
/// Shapes of mesh colliders: a model's triangles in a bounding-volume tree shared by every
/// collider of the same model and mesh, or a convex hull of their vertices. Internal to the
/// Bullet backend.
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math.hpp"

struct btTriangleInfoMap;

namespace runner {
class MeshCollider;
}

namespace runner::bullet {

class MeshShapes {
 public:
  MeshShapes();
  ~MeshShapes();
  MeshShapes(const MeshShapes&) = delete;
  MeshShapes& operator=(const MeshShapes&) = delete;

  /// The shape of a mesh collider at its object's lossy scale: a scaled view of the shared tree,
  /// or (`convex`) a hull of its own. A collider without a model, or whose mesh has no triangle,
  /// gets an empty shape. The shared trees live as long as this object, which must outlive the
  /// shapes it hands out.
  std::unique_ptr<btCollisionShape> build(const MeshCollider& collider, Vec3 scale, bool convex);

  /// Whether a static object of this shape wants the contact callback that smooths its triangles'
  /// inner edges (CF_CUSTOM_MATERIAL_CALLBACK).
  static bool smoothsEdges(const btCollisionShape& shape);

 private:
  struct Mesh {
    std::uint64_t model = 0;  // the model's serial
    std::string name;
    std::vector<btVector3> vertices;
    std::vector<int> indices;
    std::vector<btVector3> hull;  // the hull's own vertices, made on first use
    bool hullMade = false;
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btBvhTriangleMeshShape> tree;
    std::unique_ptr<btTriangleInfoMap> edges;
  };
  Mesh& meshOf(const MeshCollider& collider);
  std::vector<std::unique_ptr<Mesh>> meshes_;
};

}  // namespace runner::bullet
