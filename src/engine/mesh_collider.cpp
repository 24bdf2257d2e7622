/*
 * Registers the mesh collider's fields for reflection on top of the ones inherited from Collider.
 */
#include "engine/mesh_collider.hpp"

namespace runner {

void MeshCollider::describe(Describe<MeshCollider>& d) {
  d.type("MeshCollider");
  d.inherit<Collider>();
  d.field<&MeshCollider::model>("model", FieldRule::Required);
  d.field<&MeshCollider::mesh>("mesh");
  d.field<&MeshCollider::convex>("convex");
}

}  // namespace runner
