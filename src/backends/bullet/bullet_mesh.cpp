#include "backends/bullet/bullet_mesh.hpp"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

#include <algorithm>

#include "engine/mesh_collider.hpp"

namespace runner::bullet {

namespace {

// A hull's margin lies outside its vertices: kept thin, so that a hull stands where its mesh is
// drawn (Bullet's default is 4 cm).
constexpr btScalar kHullMargin = 0.01f;
// Below this a scale would make the shape degenerate, as for the built-in shapes.
constexpr float kSmallest = 1e-4f;

// Contacts with a triangle's inner edge get the normal of the surface there rather than of the
// edge, so that a body sliding over a flat run of triangles does not catch on their seams. Bullet
// calls it for objects flagged CF_CUSTOM_MATERIAL_CALLBACK (the triangle meshes only); the
// manifold holds the mesh as its second body.
bool smoothInnerEdges(btManifoldPoint& point, const btCollisionObjectWrapper* first, int /*part0*/,
                      int /*index0*/, const btCollisionObjectWrapper* second, int part1, int index1) {
  btAdjustInternalEdgeContacts(point, second, first, part1, index1);
  return true;
}

}  // namespace

MeshShapes::MeshShapes() { gContactAddedCallback = &smoothInnerEdges; }
MeshShapes::~MeshShapes() = default;

bool MeshShapes::smoothsEdges(const btCollisionShape& shape) {
  return shape.getShapeType() == SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE;
}

MeshShapes::Mesh& MeshShapes::meshOf(const MeshCollider& collider) {
  const Model& model = *collider.model.get();
  for (const auto& m : meshes_)
    if (m->model == model.serial && m->name == collider.mesh) return *m;
  auto mesh = std::make_unique<Mesh>();
  mesh->model = model.serial;
  mesh->name = collider.mesh;
  const ModelTriangles triangles = modelTriangles(model, collider.mesh);
  mesh->vertices.reserve(triangles.positions.size());
  for (const Vec3& v : triangles.positions) mesh->vertices.emplace_back(v.x, v.y, v.z);
  mesh->indices.assign(triangles.indices.begin(), triangles.indices.end());
  const int count = static_cast<int>(mesh->indices.size() / 3);
  if (count > 0) {
    mesh->array = std::make_unique<btTriangleIndexVertexArray>(
        count, mesh->indices.data(), static_cast<int>(3 * sizeof(int)), static_cast<int>(mesh->vertices.size()),
        mesh->vertices[0].m_floats, static_cast<int>(sizeof(btVector3)));
    mesh->tree = std::make_unique<btBvhTriangleMeshShape>(mesh->array.get(), true, true);
    mesh->edges = std::make_unique<btTriangleInfoMap>();
    btGenerateInternalEdgeInfo(mesh->tree.get(), mesh->edges.get());
  }
  meshes_.push_back(std::move(mesh));
  return *meshes_.back();
}

std::unique_ptr<btCollisionShape> MeshShapes::build(const MeshCollider& collider, Vec3 scale, bool convex) {
  if (collider.model.get() == nullptr) return std::make_unique<btEmptyShape>();
  Mesh& mesh = meshOf(collider);
  const btVector3 s(std::max(std::abs(scale.x), kSmallest), std::max(std::abs(scale.y), kSmallest),
                    std::max(std::abs(scale.z), kSmallest));
  if (!convex) {
    if (!mesh.tree) return std::make_unique<btEmptyShape>();
    return std::make_unique<btScaledBvhTriangleMeshShape>(mesh.tree.get(), s);
  }
  if (!mesh.hullMade) {
    mesh.hullMade = true;
    // The hull of the vertices, reduced to its own corners once and kept for every collider.
    btConvexHullShape all;
    for (const btVector3& v : mesh.vertices) all.addPoint(v, false);
    if (!mesh.vertices.empty()) {
      all.recalcLocalAabb();
      all.optimizeConvexHull();
    }
    // Points all in one place reduce to none.
    for (int i = 0; i < all.getNumPoints(); ++i) mesh.hull.push_back(all.getUnscaledPoints()[i]);
  }
  if (mesh.hull.empty()) return std::make_unique<btEmptyShape>();
  auto hull = std::make_unique<btConvexHullShape>(mesh.hull[0].m_floats, static_cast<int>(mesh.hull.size()),
                                                  static_cast<int>(sizeof(btVector3)));
  hull->setLocalScaling(s);
  hull->setMargin(kHullMargin);
  return hull;
}

}  // namespace runner::bullet
