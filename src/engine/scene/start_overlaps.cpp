#include "engine/scene/start_overlaps.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <functional>
#include <set>
#include <tuple>

#include "engine/physics.hpp"

namespace runner {

namespace {

// A collider as the box around a sphere that holds it in world space: the centre, and the
// sphere's radius as the box's half size.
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

// The boxes of a set of colliders, filed in a tree of nested boxes: built by halving at the
// median (n log n), it hands out every box that meets a query box for the price of the boxes it
// meets and the depth of the tree.
class BoxTree {
 public:
  BoxTree(const std::vector<ColliderBounds>& shapes, std::vector<std::uint32_t> members)
      : shapes_(shapes), items_(std::move(members)) {
    if (!items_.empty()) build(0, static_cast<std::uint32_t>(items_.size()));
  }

  /// Calls `meet(index)` for each member whose box meets `query`, until it returns false; false
  /// then.
  template <class Meet>
  bool visit(const ColliderBounds& query, Meet meet) const {
    if (nodes_.empty()) return true;
    stack_.clear();
    stack_.push_back(0);
    while (!stack_.empty()) {
      const Node& node = nodes_[stack_.back()];
      stack_.pop_back();
      if (!meets(node.low, node.high, query)) continue;
      if (node.count > 0) {
        for (std::uint32_t i = node.first; i < node.first + node.count; ++i) {
          const ColliderBounds& b = shapes_[items_[i]];
          if (meets(b.centre - b.radius, b.centre + b.radius, query) && !meet(items_[i])) return false;
        }
        continue;
      }
      stack_.push_back(node.first);
      stack_.push_back(node.first + 1);
    }
    return true;
  }

 private:
  struct Node {
    Vec3 low, high;
    std::uint32_t first = 0;  // a leaf's first item, or an inner node's first child (the second follows)
    std::uint32_t count = 0;  // items of a leaf; 0 for an inner node
  };
  static constexpr std::uint32_t kLeafItems = 4;

  static bool meets(Vec3 low, Vec3 high, const ColliderBounds& q) {
    const Vec3 qLow = q.centre - q.radius, qHigh = q.centre + q.radius;
    return low.x <= qHigh.x && qLow.x <= high.x && low.y <= qHigh.y && qLow.y <= high.y && low.z <= qHigh.z &&
           qLow.z <= high.z;
  }

  // Files items [begin, end) under the node at `at`, made by the caller.
  void fill(std::uint32_t at, std::uint32_t begin, std::uint32_t end) {
    Vec3 low(FLT_MAX), high(-FLT_MAX), cLow(FLT_MAX), cHigh(-FLT_MAX);
    for (std::uint32_t i = begin; i < end; ++i) {
      const ColliderBounds& b = shapes_[items_[i]];
      low = glm::min(low, b.centre - b.radius);
      high = glm::max(high, b.centre + b.radius);
      cLow = glm::min(cLow, b.centre);
      cHigh = glm::max(cHigh, b.centre);
    }
    nodes_[at].low = low;
    nodes_[at].high = high;
    if (end - begin <= kLeafItems) {
      nodes_[at].first = begin;
      nodes_[at].count = end - begin;
      return;
    }
    // Halved at the median of the centres along their widest spread; ties keep the file's order.
    const Vec3 spread = cHigh - cLow;
    const int axis = spread.x >= spread.y && spread.x >= spread.z ? 0 : (spread.y >= spread.z ? 1 : 2);
    const std::uint32_t middle = begin + (end - begin) / 2;
    std::nth_element(items_.begin() + begin, items_.begin() + middle, items_.begin() + end,
                     [&](std::uint32_t a, std::uint32_t b) {
                       const float ca = shapes_[a].centre[axis], cb = shapes_[b].centre[axis];
                       return ca < cb || (ca == cb && a < b);
                     });
    const auto children = static_cast<std::uint32_t>(nodes_.size());
    nodes_[at].first = children;
    nodes_.emplace_back();
    nodes_.emplace_back();
    fill(children, begin, middle);
    fill(children + 1, middle, end);
  }
  void build(std::uint32_t begin, std::uint32_t end) {
    nodes_.reserve(2 * (end - begin) / kLeafItems + 2);
    nodes_.emplace_back();
    fill(0, begin, end);
  }

  const std::vector<ColliderBounds>& shapes_;
  std::vector<std::uint32_t> items_;
  std::vector<Node> nodes_;
  mutable std::vector<std::uint32_t> stack_;
};

// Counts the pairs among `shapes` with a moving body in each, stopping past `limit`: each body
// meets the scenery through the scenery's tree and the bodies after it through the bodies'.
bool countOverlaps(const std::vector<ColliderBounds>& shapes, std::size_t limit, StartOverlap& found) {
  std::vector<std::uint32_t> movers, scenery;
  for (std::uint32_t i = 0; i < shapes.size(); ++i) (shapes[i].moving ? movers : scenery).push_back(i);
  if (movers.empty()) return false;
  const BoxTree still(shapes, scenery), moving(shapes, movers);
  std::size_t overlaps = 0;
  for (const std::uint32_t m : movers) {
    const auto meet = [&](std::uint32_t other) {
      if (other == m || (shapes[other].moving && other < m)) return true;  // each pair once
      if (++overlaps <= limit) return true;
      found = {*shapes[m].id, *shapes[other].id, shapes[m].line};
      return false;
    };
    if (!still.visit(shapes[m], meet) || !moving.visit(shapes[m], meet)) return true;
  }
  return false;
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
  return countOverlaps(shapes, limit, found);
}

bool findTemplateOverlaps(const ObjectBlueprint& root, int line, std::size_t limit, StartOverlap& found) {
  std::vector<ColliderBounds> shapes;
  collectColliders(root, Mat4(1.0f), false, line, {}, shapes);
  return countOverlaps(shapes, limit, found);
}

}  // namespace runner
