/*
 * Keeps an object's place in the tree, its active state and its transform. Local position,
 * rotation and scale are what is stored; the world matrix, position and rotation are a cache
 * rebuilt on reading. Setters refuse non-finite values, store the local part and go through
 * markMoved, which tells the listener, marks the cache stale down the tree and reports the object
 * to the engine. World-space setters first convert into the parent's space. Poses from the physics
 * take a path of their own that skips the report to the engine.
 */
#include "engine/object.hpp"

#include <algorithm>
#include <cmath>

#include "engine/component.hpp"
#include "engine/engine.hpp"
#include "engine/log.hpp"
#include "engine/reflect.hpp"
#include "engine/rendering.hpp"

namespace runner {

namespace {
bool isFinite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool isFinite(Quat q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }
}  // namespace

SceneObject::SceneObject(Engine& engine, std::string id, std::string name)
    : engine_(engine), id_(std::move(id)), name_(std::move(name)) {}

SceneObject::~SceneObject() = default;


void SceneObject::setActive(bool active) {
  // Setting the same value again does not reach the engine.
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  engine_.activeChanged(*this);
}

void SceneObject::refreshActiveInHierarchy(bool parentActive) {
  // Updates this object alone: the caller passes the parent's state and must visit the children
  // itself.
  activeInHierarchy_ = parentActive && activeSelf_;
}

// --- Transform ------------------------------------------------------------------------------

Mat4 SceneObject::localMatrix() const {
  Mat4 m = glm::mat4_cast(localRotation_);
  // Scaling the rotation's columns gives translation × rotation × scale without full matrix
  // products.
  m[0] *= localScale_.x;
  m[1] *= localScale_.y;
  m[2] *= localScale_.z;
  m[3] = Vec4(localPosition_, 1.0f);
  return m;
}

Mat4 SceneObject::localToWorld() const {
  if (worldStale_) {
    if (parent_ == nullptr) {
      world_ = localMatrix();
      worldRotation_ = localRotation_;
    } else {
      // This call also brings the parent's worldRotation_ up to date, which is why the next line
      // can read the field directly.
      world_ = parent_->localToWorld() * localMatrix();
      worldRotation_ = parent_->worldRotation_ * localRotation_;
    }
    worldPosition_ = Vec3(world_[3]);
    worldStale_ = false;
  }
  return world_;
}

void SceneObject::invalidateWorld() {
  // Reading a child's placement refreshes its ancestors first, so under a stale object everything
  // is stale already and the walk can stop.
  if (worldStale_) return;
  worldStale_ = true;
  // Its shown renderers keep boxes for culling. A placement read since the last change (as
  // bringing a box up to date reads it) is not stale, so every change after that comes here.
  if (shownRenderers_ != 0) forEachComponent<Renderer>(*this, [](Renderer& r) { r.placementChanged(); });
  // A child that was stale already has not been read since its listener was last told.
  for (SceneObject* child : children_) {
    if (child->moveListener_ != nullptr && !child->worldStale_) child->moveListener_->worldMoved(*child);
    child->invalidateWorld();
  }
}

Vec3 SceneObject::transformPoint(Vec3 local) const {
  return Vec3(localToWorld() * Vec4(local, 1.0f));
}

void SceneObject::refusedNonFinite(std::string_view what) {
  // The flag is shared by all kinds of refusal, so a bad scale after a bad position is not logged.
  if (saidNonFinite_) return;
  saidNonFinite_ = true;
  std::string line = "object \"" + id_ + "\": a non-finite ";
  line += what;
  line += " was refused and the object kept its own (said once for each object)";
  engine_.log().error(line);
}

void SceneObject::setPosition(Vec3 world) {
  // A parent that cannot be inverted, such as one with a zero scale, yields non-finite numbers
  // here, which setLocalPosition refuses.
  setLocalPosition(parent_ == nullptr ? world : Vec3(glm::inverse(parent_->localToWorld()) * Vec4(world, 1.0f)));
}

void SceneObject::setLocalPosition(Vec3 local) {
  if (!isFinite(local)) return refusedNonFinite("position");
  localPosition_ = local;
  markMoved();
}

Quat SceneObject::rotation() const {
  if (parent_ == nullptr) return localRotation_;
  // Called for its side effect: it refreshes worldRotation_ if the cache is stale.
  localToWorld();
  return worldRotation_;
}

void SceneObject::setRotation(Quat world) {
  setLocalRotation(parent_ == nullptr ? world : glm::inverse(parent_->rotation()) * world);
}

void SceneObject::setLocalRotation(Quat local) {
  const Quat unit = glm::normalize(local);
  if (!isFinite(unit)) return refusedNonFinite("rotation");
  localRotation_ = unit;
  markMoved();
}

void SceneObject::setLocalScale(Vec3 scale) {
  if (!isFinite(scale)) return refusedNonFinite("scale");
  localScale_ = scale;
  markMoved();
}

Vec3 SceneObject::lossyScale() const {
  // Multiplies scales axis by axis and ignores rotations, so it is exact only while the axes line
  // up. A parent at 2 and a child at 3 give 6.
  if (parent_ == nullptr) return localScale_;
  return parent_->lossyScale() * localScale_;
}

Vec3 SceneObject::right() const { return glm::normalize(rotation() * Vec3(1, 0, 0)); }
Vec3 SceneObject::up() const { return glm::normalize(rotation() * Vec3(0, 1, 0)); }
Vec3 SceneObject::forward() const { return glm::normalize(rotation() * Vec3(0, 0, 1)); }

// The delta is along the object's own axes and is turned but not scaled: a z of 1 moves one world
// unit along forward().
void SceneObject::translate(Vec3 delta) { setPosition(position() + rotation() * delta); }

void SceneObject::lookAt(Vec3 point, Vec3 worldUp) {
  // A point at the object's own position gives a zero direction, for which lookRotation returns
  // the identity.
  setRotation(lookRotation(point - position(), worldUp));
}

bool SceneObject::isAncestorOf(const SceneObject* other) const {
  // The walk starts at `other` itself, so an object counts as its own ancestor and setParent also
  // refuses making it its own parent.
  for (const SceneObject* p = other; p != nullptr; p = p->parent_)
    if (p == this) return true;
  return false;
}

void SceneObject::setParent(SceneObject* parent) {
  if (parent == parent_) return;
  if (parent != nullptr && isAncestorOf(parent)) return;  // would make a cycle
  // The world placement is read while the old parent is still in place, then re-expressed under
  // the new one so the object stays where it is.
  Vec3 position = this->position();
  Quat rotation = this->rotation();
  Vec3 scale = lossyScale();
  if (parent != nullptr) {
    position = Vec3(glm::inverse(parent->localToWorld()) * Vec4(position, 1.0f));
    rotation = glm::normalize(glm::inverse(parent->rotation()) * rotation);
    const Vec3 ps = parent->lossyScale();
    // World scale 6 under a parent at 2 becomes a local 3. An axis where the parent's scale is
    // zero keeps the world value, avoiding a division by zero.
    scale = Vec3(ps.x != 0 ? scale.x / ps.x : scale.x, ps.y != 0 ? scale.y / ps.y : scale.y,
                 ps.z != 0 ? scale.z / ps.z : scale.z);
  }
  // Under a parent whose placement cannot be inverted the object would have no place at all.
  if (!isFinite(position) || !isFinite(rotation) || !isFinite(scale)) return refusedNonFinite("placement under a new parent");
  // The tree changes only from here on, after every refusal, so a refused move leaves both
  // parents' child lists untouched.
  if (parent_ != nullptr) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent_ = parent;
  if (parent_ != nullptr) parent_->children_.push_back(this);
  localPosition_ = position;
  localRotation_ = rotation;
  localScale_ = scale;
  markMoved();
  // The new parent may be active where the old one was not, or the reverse.
  engine_.activeChanged(*this);
}

bool SceneObject::setWorldPoseFromPhysics(Vec3 worldPos, Quat worldRot) {
  Vec3 position = worldPos;
  Quat rotation = worldRot;
  if (parent_ != nullptr) {
    position = Vec3(glm::inverse(parent_->localToWorld()) * Vec4(worldPos, 1.0f));
    rotation = glm::normalize(glm::inverse(parent_->rotation()) * worldRot);
  }
  // Position and rotation are checked together before either is stored, so a bad pose is never
  // half applied.
  if (!isFinite(position) || !isFinite(rotation)) {
    refusedNonFinite("position from the physics");
    return false;
  }
  // Told whether or not the cache was stale: a root object's never is cleared by reading it.
  if (moveListener_ != nullptr) moveListener_->worldMoved(*this);
  invalidateWorld();
  localPosition_ = position;
  localRotation_ = rotation;
  return true;
}

void SceneObject::markMoved() {
  if (moveListener_ != nullptr) moveListener_->worldMoved(*this);
  invalidateWorld();
  // The flag keeps an object that moves several times from being reported again while it is still
  // listed.
  if (!inMovedList_) engine_.objectMoved(*this);
}

Component* SceneObject::getComponent(const TypeInfo& type) const {
  // With several matching components the first in the list is returned. The object keeps ownership
  // of it.
  for (const auto& c : components_)
    if (c->type().standsFor(type)) return c.get();
  return nullptr;
}

}  // namespace runner
