#pragma once
/// A collider shaped by a model's triangles (engine/model.hpp).
#include <string>

#include "engine/model.hpp"
#include "engine/physics.hpp"

namespace runner {

/// A collider that takes its shape from a model: every mesh of the model's scene placed by its
/// nodes, or the one mesh named by `mesh`, at the object's scale and moved by `center`.
///
/// - Scenery (no rigid body at or above the object, not a trigger): the triangles themselves, in
///   a bounding-volume tree (Bullet's BVH triangle mesh), shared by every collider of the same
///   model and mesh; a triangle's two faces are both solid.
/// - A moving body's collider, a trigger, or one with `convex` set: the convex hull of the
///   vertices. A trigger needs a volume to be inside of; a triangle mesh is only a surface.
///
/// Contacts, triggers, layers and ray casts work on it as on the other colliders. A collider
/// naming no model has no shape.
class MeshCollider : public Collider {
 public:
  AssetRef<Model> model;
  std::string mesh;
  bool convex = false;

  Shape shape() const override { return Shape::Mesh; }
  static void describe(Describe<MeshCollider>& d);
};

}  // namespace runner
