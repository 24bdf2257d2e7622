#include "engine/scene/start_overlaps.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <set>
#include <tuple>

#include "engine/physics.hpp"

namespace runner {

namespace {

// A collider as a sphere around it in world space, for a quick test of which start overlapping.
struct ColliderBounds {
  Vec3 centre{0.0f};
  float radius = 0.0f;
  bool moving = false;  // on a non-kinematic rigid body (its object's or an ancestor's)
  int line = 0;
  const std::string* id = nullptr;
};

bool isMovingBody(const ComponentBlueprint& c) {
  if (c.type != &typeInfo<Rigidbody>()) return false;
  for (const FieldValue& v : c.values)
    if (std::string_view(v.field->name) == "isKinematic") return !std::get<bool>(v.data);
  return true;
}

template <class T>
T valueOr(const ComponentBlueprint& c, std::string_view field, T fallback) {
  for (const FieldValue& v : c.values)
    if (std::string_view(v.field->name) == field)
      if (const T* t = std::get_if<T>(&v.data)) return *t;
  return fallback;
}

// Half the extent of a collider in its object's space, centre offset excluded.
float colliderReach(const ComponentBlueprint& c) {
  if (c.type == &typeInfo<BoxCollider>()) return 0.5f * glm::length(valueOr(c, "size", Vec3(1.0f)));
  if (c.type == &typeInfo<SphereCollider>()) return valueOr(c, "radius", 0.5f);
  return std::max(valueOr(c, "radius", 0.5f), 0.5f * valueOr(c, "height", 2.0f));
}

void collectColliders(const ObjectBlueprint& o, const Mat4& parentWorld, bool parentMoving, int line,
                      const std::map<std::string, int, std::less<>>& lines, std::vector<ColliderBounds>& out) {
  const Mat4 world = glm::translate(parentWorld, o.position) * glm::mat4_cast(eulerDegrees(o.rotation)) *
                     glm::scale(Mat4(1.0f), o.scale);
  if (auto it = lines.find(o.id); it != lines.end()) line = it->second;
  bool moving = parentMoving;
  for (const ComponentBlueprint& c : o.components) moving = moving || isMovingBody(c);
  const float stretch = std::max({glm::length(Vec3(world[0])), glm::length(Vec3(world[1])), glm::length(Vec3(world[2]))});
  for (const ComponentBlueprint& c : o.components) {
    if (!c.type->standsFor(typeInfo<Collider>())) continue;
    const Vec3 centre = Vec3(world * Vec4(valueOr(c, "center", Vec3(0.0f)), 1.0f));
    out.push_back({centre, colliderReach(c) * stretch, moving, line, &o.id});
  }
  for (const ObjectBlueprint& child : o.children) collectColliders(child, world, moving, line, lines, out);
}

}  // namespace

bool findStartOverlaps(const SceneBlueprint& scene, const std::map<std::string, int, std::less<>>& lines,
                       std::size_t limit, StartOverlap& found) {
  // World placement of the top-level objects, parents first (the chains are known to end).
  std::map<std::string, const ObjectBlueprint*> topById;
  for (const ObjectBlueprint& o : scene.objects) topById[o.id] = &o;
  std::map<std::string, std::pair<Mat4, bool>> placed;  // parent id -> (world, moving)
  std::function<void(const ObjectBlueprint&, const Mat4&, bool)> place = [&](const ObjectBlueprint& o, const Mat4& at, bool moving) {
    const Mat4 world = glm::translate(at, o.position) * glm::mat4_cast(eulerDegrees(o.rotation)) *
                       glm::scale(Mat4(1.0f), o.scale);
    for (const ComponentBlueprint& c : o.components) moving = moving || isMovingBody(c);
    placed[o.id] = {world, moving};
    for (const ObjectBlueprint& child : o.children) place(child, world, moving);
  };
  std::vector<ColliderBounds> shapes;
  std::set<std::string> done;
  std::function<void(const ObjectBlueprint&)> visit = [&](const ObjectBlueprint& o) {
    if (!done.insert(o.id).second) return;
    Mat4 at(1.0f);
    bool moving = false;
    if (!o.parent.empty()) {
      if (auto p = topById.find(o.parent); p != topById.end()) visit(*p->second);
      if (auto p = placed.find(o.parent); p != placed.end()) std::tie(at, moving) = p->second;
    }
    place(o, at, moving);
    collectColliders(o, at, moving, 1, lines, shapes);
  };
  for (const ObjectBlueprint& o : scene.objects) visit(o);

  // Sweep along the axis where the colliders spread most.
  Vec3 low(FLT_MAX), high(-FLT_MAX);
  for (const ColliderBounds& b : shapes) low = glm::min(low, b.centre), high = glm::max(high, b.centre);
  const Vec3 spread = high - low;
  const int axis = spread.x >= spread.y && spread.x >= spread.z ? 0 : (spread.y >= spread.z ? 1 : 2);
  std::sort(shapes.begin(), shapes.end(), [&](const ColliderBounds& a, const ColliderBounds& b) {
    return a.centre[axis] - a.radius < b.centre[axis] - b.radius;
  });
  std::size_t overlaps = 0;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const ColliderBounds& a = shapes[i];
    for (std::size_t j = i + 1; j < shapes.size() && shapes[j].centre[axis] - shapes[j].radius <= a.centre[axis] + a.radius; ++j) {
      const ColliderBounds& b = shapes[j];
      if (!a.moving && !b.moving) continue;
      if (glm::length(a.centre - b.centre) > a.radius + b.radius) continue;
      if (++overlaps > limit) {
        found = {*a.id, *b.id, a.line};
        return true;
      }
    }
  }
  return false;
}


}  // namespace runner
