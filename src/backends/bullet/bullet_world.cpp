/*
 * Mirrors the engine's colliders and bodies as Bullet objects through index-addressed records: a
 * component's backendIndex leads to its record, and the user indices on the Bullet object lead
 * back. Adding, removing or changing a component comes down to attach and detach, which build or
 * drop a shape and either file it as scenery, let it follow a body as a trigger, or make it a
 * child of the body's compound. Each change of a compound ends in compoundChanged, which keeps the
 * body's shape, offset, mass and cached pairs in agreement. New bodies and scenery enter Bullet's
 * world at once and are queued in arrivals_.
 */
#include "backends/bullet/bullet_world.hpp"

#include <algorithm>
#include <cmath>

#include "engine/mesh_collider.hpp"
#include "engine/object.hpp"

namespace runner::bullet {

namespace {

// Every bit set, for group and mask alike, so Bullet's own group test rejects nothing and
// wantsPair alone decides.
constexpr int kAllGroups = -1;
// Bullet takes a mass of zero to mean a static object, so a dynamic body's mass is held above it.
constexpr float kSmallestMass = 1e-6f;

ObjectKind kindOf(const btCollisionObject& o) { return static_cast<ObjectKind>(o.getUserIndex2()); }

bool isBody(ObjectKind k) { return k == ObjectKind::DynamicBody || k == ObjectKind::KinematicBody; }

bool isStatic(ObjectKind k) { return k == ObjectKind::StaticSolid || k == ObjectKind::StaticTrigger; }

bool isTrigger(ObjectKind k) { return k == ObjectKind::StaticTrigger || k == ObjectKind::BodyTrigger; }

// Per-step damping that takes `drag` × step off the speed each step, as Bullet's
// (1 - damping)^dt law needs it.
float dampingFor(float drag, float dt) {
  // The early return also keeps 1 / dt below from dividing by zero.
  if (drag <= 0.0f || dt <= 0.0f) return 0.0f;
  // For a drag of 2 and a step of 0.02, keep is 0.96, and 0.96 to the power 50 is about 0.13, so
  // the damping is 0.87; Bullet then computes 0.13^0.02 and gets 0.96 back. The inner min matters
  // when drag × dt passes 1: keep would turn negative and pow would give NaN. As it is, keep
  // becomes 0 and the body stops within one step.
  const double keep = 1.0 - std::min(1.0, static_cast<double>(drag) * dt);
  return static_cast<float>(std::clamp(1.0 - std::pow(keep, 1.0 / dt), 0.0, 1.0));
}

}  // namespace

btDefaultCollisionConstructionInfo BulletWorld::configurationInfo() {
  btDefaultCollisionConstructionInfo info;
  // The pool's block size is fixed when the configuration is constructed, so it has to be set
  // here, before the dispatcher exists.
  info.m_customCollisionAlgorithmMaxElementSize = compoundAlgorithmSize();
  return info;
}

BulletWorld::BulletWorld()
    : configuration_(configurationInfo()),
      dispatcher_(&configuration_),
      world_(*this, &dispatcher_, &broadphase_, &solver_, &configuration_) {
  useOwnCompoundAlgorithm(dispatcher_);
  // The filter follows this pointer without a check, so it is set before the callback is
  // installed.
  filter_.world = this;
  world_.getPairCache()->setOverlapFilterCallback(&filter_);
  // Only bodies move on their own; whatever code moves gets its bounds updated here.
  world_.setForceUpdateAllAabbs(false);
  world_.setGravity(toBt(gravity_));
  colliders_.reserve(1024);
  bodies_.reserve(64);
  retired_.reserve(256);
  previous_.reserve(256);
  current_.reserve(256);
  scratch_.reserve(64);
  codeMoved_.reserve(64);
  movers_.reserve(256);
}

// The records are declared after world_ and so are destroyed before it. Without these loops
// Bullet's world would be torn down while still holding pointers to freed objects. Refused objects
// have already left it.
BulletWorld::~BulletWorld() {
  for (ColliderRecord& rec : colliders_)
    if (rec.own && !rec.refused) world_.removeCollisionObject(rec.own.get());
  for (BodyRecord& body : bodies_)
    if (body.rigid && !body.refused) world_.removeRigidBody(body.rigid.get());
}

// --- Records -------------------------------------------------------------------------------------

std::uint32_t BulletWorld::allocateCollider() {
  // A reused slot still holds its last user's values, so addCollider resets the fields that attach
  // does not. Growing the vector moves the records: a ColliderRecord reference taken before this
  // call must not be used after it.
  if (!freeColliders_.empty()) {
    const std::uint32_t i = freeColliders_.back();
    freeColliders_.pop_back();
    return i;
  }
  colliders_.emplace_back();
  return static_cast<std::uint32_t>(colliders_.size() - 1);
}

std::uint32_t BulletWorld::allocateBody() {
  if (!freeBodies_.empty()) {
    const std::uint32_t i = freeBodies_.back();
    freeBodies_.pop_back();
    return i;
  }
  bodies_.emplace_back();
  return static_cast<std::uint32_t>(bodies_.size() - 1);
}

// The search starts at the object itself, so a body on the same object wins over one on a parent.
// Bodies with no backendIndex are passed over; addBody and removeBody rely on that when they hand
// colliders from one owner to another.
std::uint32_t BulletWorld::ownerOf(const SceneObject& object) const {
  for (const SceneObject* o = &object; o != nullptr; o = o->parent())
    for (const auto& c : o->components())
      if (const auto* rb = componentAs<Rigidbody>(c.get()); rb != nullptr && rb->backendIndex != kNone)
        return rb->backendIndex;
  return kNone;
}

// User index means two things: for scenery and triggers it is the collider record, for a body it
// is the body record, and the child index then picks the collider.
std::uint32_t BulletWorld::colliderOf(const btCollisionObject* object, int childIndex) const {
  if (object == nullptr) return kNone;
  const ObjectKind kind = kindOf(*object);
  if (!isBody(kind)) return static_cast<std::uint32_t>(object->getUserIndex());
  const BodyRecord& body = bodies_[static_cast<std::size_t>(object->getUserIndex())];
  if (childIndex >= 0 && static_cast<std::size_t>(childIndex) < body.solids.size())
    return body.solids[static_cast<std::size_t>(childIndex)];
  // A body that uses its one collider's shape directly has no compound child to name, so any index
  // out of range still resolves to that collider. With several solids the answer would be
  // ambiguous, hence kNone.
  return body.solids.size() == 1 ? body.solids[0] : kNone;
}

// A live object's current layer is used; the copy made by removeCollider serves once the object is
// gone.
int BulletWorld::layerOf(std::uint32_t collider) const {
  const SceneObject* o = colliders_[collider].object.get();
  return o != nullptr ? o->layer() : colliders_[collider].layer;
}

// --- Which pairs Bullet looks at -----------------------------------------------------------------

bool BulletWorld::wantsPair(const btCollisionObject& a, const btCollisionObject& b) const {
  const ObjectKind ka = kindOf(a);
  const ObjectKind kb = kindOf(b);
  // Scenery never touches scenery, and a body's parts never touch each other.
  if (isStatic(ka) && isStatic(kb)) return false;
  // User index 3 is the body record shared by a body and its triggers, and -1 for scenery.
  if (a.getUserIndex3() >= 0 && a.getUserIndex3() == b.getUserIndex3()) return false;
  // A trigger reports anything with a body; solid contacts need a body the physics moves.
  if (isTrigger(ka) || isTrigger(kb)) return true;
  // Both sides are solid here, so a kinematic platform pairs with a dynamic crate but not with a
  // wall or another platform.
  return ka == ObjectKind::DynamicBody || kb == ObjectKind::DynamicBody;
}

bool BulletWorld::PairFilter::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
  return world->wantsPair(*static_cast<const btCollisionObject*>(a->m_clientObject),
                          *static_cast<const btCollisionObject*>(b->m_clientObject));
}

// --- Colliders -----------------------------------------------------------------------------------

void BulletWorld::addCollider(Collider& collider) {
  if (collider.backendIndex != kNone) return;
  const std::uint32_t i = allocateCollider();
  ColliderRecord& rec = colliders_[i];
  rec.collider = &collider;
  rec.ref = &collider;
  rec.object = &collider.object();
  // Slots are reused but sequences are not, so a new collider in an old slot cannot be mistaken
  // for the one before it in a touch key.
  rec.sequence = nextSequence_++;
  rec.live = true;
  // Cleared before attach, which reads it to decide whether the object enters Bullet's world.
  rec.refused = false;
  rec.arrivingPairs = 0;
  collider.backendIndex = i;
  attach(i);
  // attach has just found the owner. A collider that joined a body is not queued by itself; only
  // one standing alone is.
  rec.arriving = rec.body == kNone;
  if (rec.arriving) arrivals_.push_back({false, i});
}

void BulletWorld::removeCollider(Collider& collider) {
  const std::uint32_t i = collider.backendIndex;
  if (i == kNone) return;
  collider.backendIndex = kNone;
  detach(i);
  ColliderRecord& rec = colliders_[i];
  // The record stays until the next step has told the other sides that the contacts ended.
  rec.live = false;
  rec.arriving = false;
  rec.collider = nullptr;
  // Copied now, because the object may no longer exist when the ended events are reported.
  rec.tag = collider.object().tag();
  rec.layer = collider.object().layer();
  // The slot goes to retired_ and not to freeColliders_, so a collider added before the next step
  // cannot take it while the last touches still name it.
  retired_.push_back(i);
}

// Shape, scale, trigger state, owner and pose are all derived in attach, so any change rebuilds
// them all. The record, its sequence and its refused mark survive.
void BulletWorld::colliderChanged(Collider& collider) {
  if (collider.backendIndex == kNone) return;
  detach(collider.backendIndex);
  attach(collider.backendIndex);
}

btTransform BulletWorld::colliderWorldPose(const ColliderRecord& rec) const {
  const SceneObject& o = *rec.object.get();
  const Quat rotation = o.rotation();
  // The centre is scaled first and then turned: a centre of (0, 1, 0) at scale 2 lies two units
  // along the object's own up axis. The pose itself carries no scale, since the shape was built
  // with it.
  const Vec3 position = o.position() + rotation * (rec.collider->center * rec.scale);
  return btTransform(toBt(rotation), toBt(position));
}

// The identity rotation for a collider on the body's own object is what lets compoundChanged
// replace the compound by a plain shift.
btTransform BulletWorld::localPose(const ColliderRecord& rec, const BodyRecord& body) const {
  const SceneObject& o = *rec.object.get();
  // On the body's own object the offset is the centre alone, exactly.
  if (&o == body.object.get())
    return btTransform(btQuaternion::getIdentity(), toBt(rec.collider->center * rec.scale));
  const SceneObject& b = *body.object.get();
  const btTransform bodyPose(toBt(b.rotation()), toBt(b.position()));
  return bodyPose.inverseTimes(colliderWorldPose(rec));
}

void BulletWorld::attach(std::uint32_t index) {
  ColliderRecord& rec = colliders_[index];
  const Collider& collider = *rec.collider;
  rec.scale = collider.object().lossyScale();
  rec.trigger = collider.isTrigger;
  // Found before the shape is built, because a mesh is built differently when it has a body.
  rec.body = ownerOf(collider.object());
  rec.child = -1;
  if (collider.shape() == Collider::Shape::Mesh) {
    const auto& mesh = static_cast<const MeshCollider&>(collider);
    // Bullet's triangle meshes are meant for static objects, so a mesh on a body, or one used as a
    // trigger, is built as if convex were set.
    rec.shape = meshShapes_.build(mesh, rec.scale, mesh.convex || rec.trigger || rec.body != kNone);
  } else {
    rec.shape = buildShape(collider, rec.scale);
  }

  if (rec.body == kNone) {
    rec.own = std::make_unique<btCollisionObject>();
    btCollisionObject& o = *rec.own;
    o.setCollisionShape(rec.shape.get());
    o.setWorldTransform(colliderWorldPose(rec));
    o.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                        (rec.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0) |
                        (MeshShapes::smoothsEdges(*rec.shape) ? btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK : 0));
    o.setFriction(collider.friction);
    o.setRestitution(1.0f);
    o.setUserIndex(static_cast<int>(index));
    o.setUserIndex2(static_cast<int>(rec.trigger ? ObjectKind::StaticTrigger : ObjectKind::StaticSolid));
    o.setUserIndex3(-1);
    // Asleep, so that the step leaves its bounds alone until code moves it.
    o.setActivationState(ISLAND_SLEEPING);
    // Counted even when refused, since detach takes one off without looking at that mark.
    ++sceneryCount_;
    if (rec.refused) return;
    const std::uint32_t singly = broadphase_.singlyFiled();
    world_.addCollisionObject(&o, kAllGroups, kAllGroups);
    // Only the step from none to one singly filed object sets the mark; later additions leave the
    // earlier step number in place.
    if (singly == 0 && broadphase_.singlyFiled() == 1) tidyFrom_ = steps_;
    return;
  }

  BodyRecord& body = bodies_[rec.body];
  rec.local = localPose(rec, body);
  if (rec.trigger) {
    rec.own = std::make_unique<btCollisionObject>();
    btCollisionObject& o = *rec.own;
    o.setCollisionShape(rec.shape.get());
    // Built on the pose the physics has for the body, which already accounts for the body's shift.
    o.setWorldTransform(objectPose(body) * rec.local);
    o.setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    o.setUserIndex(static_cast<int>(index));
    o.setUserIndex2(static_cast<int>(ObjectKind::BodyTrigger));
    o.setUserIndex3(static_cast<int>(rec.body));
    o.forceActivationState(DISABLE_DEACTIVATION);
    // A trigger joining a refused body is out of the world with it.
    rec.refused = rec.refused || body.refused;
    if (!rec.refused) world_.addCollisionObject(&o, kAllGroups, kAllGroups);
    body.triggers.push_back(index);
    return;
  }
  body.compound->addChildShape(rec.local, rec.shape.get());
  // A new child is always the last one, so pushing onto solids keeps solids[i] and compound child
  // i the same collider.
  rec.child = body.compound->getNumChildShapes() - 1;
  body.solids.push_back(index);
  compoundChanged(body);
}

// Works from what the record says and not from the present hierarchy, so it undoes the last attach
// even after the object was given a new parent.
void BulletWorld::detach(std::uint32_t index) {
  ColliderRecord& rec = colliders_[index];
  if (rec.own) {
    if (rec.body == kNone) --sceneryCount_;
    if (!rec.refused) world_.removeCollisionObject(rec.own.get());
    rec.own.reset();
    if (rec.body != kNone) {
      auto& t = bodies_[rec.body].triggers;
      t.erase(std::find(t.begin(), t.end(), index));
    }
  } else if (rec.body != kNone && rec.child >= 0) {
    BodyRecord& body = bodies_[rec.body];
    // Bullet moves the last child into the freed place; the index list does the same.
    const auto child = static_cast<std::size_t>(rec.child);
    body.compound->removeChildShapeByIndex(rec.child);
    // With solids {4, 7, 9}, removing child 0 leaves {9, 7}, and record 9 has its child changed
    // from 2 to 0. If the removed child was the last, nothing moved and the size check below skips
    // the update.
    body.solids[child] = body.solids.back();
    body.solids.pop_back();
    if (child < body.solids.size()) colliders_[body.solids[child]].child = rec.child;
    compoundChanged(body);
  }
  // Released only now: until compoundChanged has run, the rigid body may still be using this very
  // shape.
  rec.shape.reset();
  rec.body = kNone;
  rec.child = -1;
}

// Must run after every change to a body's solids, with body.body and body.rigid still set. It also
// runs for bodies outside Bullet's world, which have no broadphase handle; the pair and bounds
// updates are skipped for those.
void BulletWorld::compoundChanged(BodyRecord& body) {
  body.compound->recalculateLocalAabb();
  btRigidBody& rigid = *body.rigid;
  // The usual body, one collider on its own object, uses that shape itself, placed at the
  // collider's centre: the compound path costs more per contact and allocates as new pairs
  // appear. The centre is then also the body's centre of mass.
  btCollisionShape* shape = body.compound.get();
  btVector3 shift(0, 0, 0);
  if (body.solids.size() == 1) {
    const ColliderRecord& only = colliders_[body.solids[0]];
    if (only.object.get() == body.object.get()) {
      shape = only.shape.get();
      shift = only.local.getOrigin();
    }
  }
  if (shift != body.shift) {
    // The object stays where it is; the Bullet body moves under it.
    const btTransform object = objectPose(body);
    body.shift = shift;
    const btTransform pose = bulletPose(body, object);
    rigid.setWorldTransform(pose);
    rigid.setInterpolationWorldTransform(pose);
  }
  rigid.setCollisionShape(shape);
  if (rigid.getBroadphaseHandle() != nullptr) {
    // Cached contacts name compound children by index, and the indices (or the shape) just changed.
    world_.getPairCache()->cleanProxyFromPairs(rigid.getBroadphaseHandle(), &dispatcher_);
  }
  // A kinematic body keeps the zero mass that applyBodySettings gave it.
  if (!body.body->isKinematic) {
    const float mass = std::max(body.body->mass, kSmallestMass);
    // Left at zero for a body without solids; Bullet then stores a zero inverse inertia, and no
    // torque can turn the body.
    btVector3 inertia(0, 0, 0);
    if (!body.solids.empty()) shape->calculateLocalInertia(mass, inertia);
    rigid.setMassProps(mass, inertia);
    // Bullet keeps the world-space tensor apart from the local one, so it must be recomputed for
    // the current rotation.
    rigid.updateInertiaTensor();
  }
  // The new shape may be larger or smaller, so the bounds are refreshed at once instead of at the
  // next step.
  if (rigid.getBroadphaseHandle() != nullptr) world_.updateSingleAabb(&rigid);
}

void BulletWorld::rehomeSubtree(const SceneObject& object) {
  for (const auto& c : object.components()) {
    const auto* collider = componentAs<Collider>(c.get());
    if (collider == nullptr || collider->backendIndex == kNone) continue;
    const std::uint32_t i = collider->backendIndex;
    // Colliders that already have the right owner, such as those under a nearer body, are left
    // alone and keep their contacts.
    if (ownerOf(object) != colliders_[i].body) {
      detach(i);
      attach(i);
    }
  }
  for (const SceneObject* child : object.children())
    if (child->activeInHierarchy()) rehomeSubtree(*child);
}

// --- Bodies --------------------------------------------------------------------------------------

void BulletWorld::addBody(Rigidbody& rb) {
  if (rb.backendIndex != kNone) return;
  const std::uint32_t i = allocateBody();
  BodyRecord& body = bodies_[i];
  body.body = &rb;
  body.object = &rb.object();
  body.refused = false;
  body.compound = std::make_unique<btCompoundShape>();
  // There is no motion state, so the pose has to be written to the body by hand below.
  btRigidBody::btRigidBodyConstructionInfo info(std::max(rb.mass, kSmallestMass), nullptr,
                                                body.compound.get());
  body.rigid = std::make_unique<btRigidBody>(info);
  const SceneObject& o = rb.object();
  const btTransform pose(toBt(o.rotation()), toBt(o.position()));
  // The object's pose is used unshifted because a record's shift is zero here: it starts so, and
  // removeBody's detaching returns it to zero.
  body.rigid->setWorldTransform(pose);
  body.rigid->setInterpolationWorldTransform(pose);
  body.rigid->setUserIndex(static_cast<int>(i));
  body.rigid->setUserIndex3(static_cast<int>(i));
  // Comes before addRigidBody, because Bullet files the body by its flags and the pair filter
  // reads its kind from user index 2.
  applyBodySettings(body);
  world_.addRigidBody(body.rigid.get(), kAllGroups, kAllGroups);
  // Set before rehomeSubtree, since ownerOf sees only bodies that have an index.
  rb.backendIndex = i;
  // Colliders already in the world under this object now belong to it.
  rehomeSubtree(o);
  body.arriving = true;
  arrivals_.push_back({true, i});
}

void BulletWorld::removeBody(Rigidbody& rb) {
  const std::uint32_t i = rb.backendIndex;
  if (i == kNone) return;
  // Cleared first, so that ownerOf passes over this body when its colliders are attached again.
  rb.backendIndex = kNone;
  BodyRecord& body = bodies_[i];
  if (!body.refused) world_.removeRigidBody(body.rigid.get());
  // Its colliders go to the next body up, or stand alone as scenery (those of a refused body stay
  // refused: they never met the budget).
  scratch_.assign(body.solids.begin(), body.solids.end());
  scratch_.insert(scratch_.end(), body.triggers.begin(), body.triggers.end());
  for (std::uint32_t c : scratch_) {
    detach(c);
    colliders_[c].refused = colliders_[c].refused || body.refused;
  }
  for (std::uint32_t c : scratch_) attach(c);
  body.rigid.reset();
  body.compound.reset();
  // Not cleared earlier, because detaching the solids runs compoundChanged, which reads the
  // component.
  body.body = nullptr;
  body.arriving = false;
  body.object.reset();
  body.solids.clear();
  body.triggers.clear();
  // Touches name colliders and not bodies, so this slot can be reused at once, unlike a
  // collider's.
  freeBodies_.push_back(i);
}

void BulletWorld::bodyChanged(Rigidbody& rb) {
  if (rb.backendIndex == kNone) return;
  BodyRecord& body = bodies_[rb.backendIndex];
  // Bullet files bodies by kind when they are added, so a change of kind goes out and back in.
  if (!body.refused) world_.removeRigidBody(body.rigid.get());
  applyBodySettings(body);
  if (!body.refused) world_.addRigidBody(body.rigid.get(), kAllGroups, kAllGroups);
  // Otherwise velocity() could still report the speed the body had while it was dynamic.
  if (rb.isKinematic) body.rigid->setLinearVelocity(btVector3(0, 0, 0));
}

void BulletWorld::applyBodySettings(BodyRecord& body) {
  const Rigidbody& rb = *body.body;
  btRigidBody& rigid = *body.rigid;
  // Bullet sets the static flag itself when the mass becomes zero, so a body returning from
  // kinematic carries both flags and must lose both.
  int flags = rigid.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  if (rb.isKinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  rigid.setCollisionFlags(flags);
  if (rb.isKinematic) {
    rigid.setMassProps(0.0f, btVector3(0, 0, 0));
    rigid.updateInertiaTensor();
  } else {
    // Gives the body its mass and the inertia of its present shape, which a kinematic spell had
    // set to zero.
    compoundChanged(body);
  }
  rigid.setUserIndex2(static_cast<int>(rb.isKinematic ? ObjectKind::KinematicBody : ObjectKind::DynamicBody));
  rigid.setLinearFactor(btVector3(rb.freezePositionX ? 0 : 1, rb.freezePositionY ? 0 : 1, rb.freezePositionZ ? 0 : 1));
  rigid.setAngularFactor(btVector3(rb.freezeRotationX ? 0 : 1, rb.freezeRotationY ? 0 : 1, rb.freezeRotationZ ? 0 : 1));
  if (rb.useGravity) {
    rigid.setFlags(rigid.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    rigid.setGravity(toBt(gravity_));
  } else {
    // Both lines are needed: the flag stops Bullet from handing the world's gravity back when the
    // body is added or gravity changes, and the zero removes what the body already has.
    rigid.setFlags(rigid.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    rigid.setGravity(btVector3(0, 0, 0));
  }
  rigid.setFriction(rb.friction);
  rigid.setRestitution(rb.bounciness);
  applyDamping(body);
  // The game's bodies never fall asleep: a resting player must still feel a push at once.
  rigid.forceActivationState(DISABLE_DEACTIVATION);
}

// The result holds for one step length only, so it has to be computed again whenever stepLength_
// changes.
void BulletWorld::applyDamping(BodyRecord& body) {
  body.rigid->setDamping(dampingFor(body.body->drag, stepLength_), dampingFor(body.body->angularDrag, stepLength_));
}

void BulletWorld::setGravity(Vec3 gravity) {
  // Kept as well as passed on, because applyBodySettings gives this value to bodies set up later.
  gravity_ = gravity;
  world_.setGravity(toBt(gravity));
}

// --- Velocity and forces -------------------------------------------------------------------------

Vec3 BulletWorld::velocity(const Rigidbody& rb) const {
  if (rb.backendIndex == kNone) return Vec3(0.0f);
  return toVec3(bodies_[rb.backendIndex].rigid->getLinearVelocity());
}

void BulletWorld::setVelocity(Rigidbody& rb, Vec3 v) {
  if (rb.backendIndex == kNone) return;
  // With the y axis frozen, the linear factor is (1, 0, 1) and a velocity of (3, 5, 0) is stored
  // as (3, 0, 0).
  btRigidBody& rigid = *bodies_[rb.backendIndex].rigid;
  // A frozen axis does not move; the others take the value as given.
  rigid.setLinearVelocity(toBt(v) * rigid.getLinearFactor());
}

void BulletWorld::addForce(Rigidbody& rb, Vec3 force) {
  // Calls between two steps add up. The force acts through the centre of mass and so gives no
  // spin.
  if (rb.backendIndex == kNone) return;
  // Bullet clears the accumulated force at the end of each step.
  bodies_[rb.backendIndex].rigid->applyCentralForce(toBt(force));
}

}  // namespace runner::bullet
