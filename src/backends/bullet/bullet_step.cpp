#include <algorithm>

#include "backends/bullet/bullet_world.hpp"
#include "engine/object.hpp"

namespace runner::bullet {

namespace {
bool sameTransform(const btTransform& a, const btTransform& b) {
  return a.getOrigin() == b.getOrigin() && a.getBasis()[0] == b.getBasis()[0] &&
         a.getBasis()[1] == b.getBasis()[1] && a.getBasis()[2] == b.getBasis()[2];
}
}  // namespace

// --- Bullet's per-step passes --------------------------------------------------------------------

void BulletWorld::StepWorld::updateAabbs() {
  for (const BodyRecord& body : owner_.bodies_) {
    if (!stepped(body)) continue;
    updateSingleAabb(body.rigid.get());
    for (std::uint32_t t : body.triggers) updateSingleAabb(owner_.colliders_[t].own.get());
  }
}

void BulletWorld::StepWorld::saveKinematicState(btScalar timeStep) {
  for (const BodyRecord& body : owner_.bodies_)
    if (stepped(body) && body.rigid->isKinematicObject()) body.rigid->saveKinematicState(timeStep);
}

BulletWorld::StepWorld::StepWorld(BulletWorld& owner, btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                                  btConstraintSolver* solver, btCollisionConfiguration* configuration)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration), owner_(owner) {
  // The world owns its island manager and frees it as it made it.
  m_islandManager->~btSimulationIslandManager();
  btAlignedFree(m_islandManager);
  m_islandManager = new (btAlignedAlloc(sizeof(BodyIslands), 16)) BodyIslands(owner);
}

void BulletWorld::BodyIslands::updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) {
  std::vector<btCollisionObject*>& movers = owner_.movers_;
  movers.clear();
  for (const BodyRecord& body : owner_.bodies_) {
    if (!stepped(body)) continue;
    movers.push_back(body.rigid.get());
    for (std::uint32_t t : body.triggers) movers.push_back(owner_.colliders_[t].own.get());
  }
  std::sort(movers.begin(), movers.end(), [](const btCollisionObject* a, const btCollisionObject* b) {
    return a->getWorldArrayIndex() < b->getWorldArrayIndex();
  });
  int index = 0;
  for (btCollisionObject* o : movers) {
    if (!o->isStaticOrKinematicObject()) o->setIslandTag(index++);
    o->setCompanionId(-1);
    o->setHitFraction(1.0f);
  }
  initUnionFind(index);
  findUnions(dispatcher, world);
}

void BulletWorld::BodyIslands::storeIslandActivationState(btCollisionWorld* /*world*/) {
  int index = 0;
  for (btCollisionObject* o : owner_.movers_) {
    if (!o->isStaticOrKinematicObject()) {
      o->setIslandTag(getUnionFind().find(index));
      getUnionFind().getElement(index).m_sz = o->getWorldArrayIndex();
      o->setCompanionId(-1);
      ++index;
    } else {
      o->setIslandTag(-1);
      o->setCompanionId(-2);
    }
  }
}

// --- Poses written by code -----------------------------------------------------------------------

btTransform BulletWorld::objectPose(const BodyRecord& body) {
  const btTransform& t = body.rigid->getWorldTransform();
  if (body.shift.isZero()) return t;
  return btTransform(t.getBasis(), t.getOrigin() - t.getBasis() * body.shift);
}

btTransform BulletWorld::bulletPose(const BodyRecord& body, const btTransform& object) {
  if (body.shift.isZero()) return object;
  return btTransform(object.getBasis(), object.getOrigin() + object.getBasis() * body.shift);
}

void BulletWorld::teleportBody(BodyRecord& body) {
  const SceneObject& o = *body.object.get();
  const btTransform pose = bulletPose(body, btTransform(toBt(o.rotation()), toBt(o.position())));
  // The velocity stays; only the place changes, and the coming step starts from it.
  body.rigid->setWorldTransform(pose);
  body.rigid->setInterpolationWorldTransform(pose);
  if (!body.refused) world_.updateSingleAabb(body.rigid.get());
}

void BulletWorld::placeTriggersOf(const BodyRecord& body) {
  for (std::uint32_t t : body.triggers) {
    ColliderRecord& rec = colliders_[t];
    rec.own->setWorldTransform(objectPose(body) * rec.local);
    if (!rec.refused) world_.updateSingleAabb(rec.own.get());
  }
}

void BulletWorld::refreshCollider(std::uint32_t index) {
  ColliderRecord& rec = colliders_[index];
  const SceneObject& o = *rec.object.get();
  // A new parent may hand it to another body; a new scale needs a new shape.
  if (ownerOf(o) != rec.body || o.lossyScale() != rec.scale) {
    detach(index);
    attach(index);
    return;
  }
  if (rec.body == kNone) {
    rec.own->setWorldTransform(colliderWorldPose(rec));
    if (!rec.refused) world_.updateSingleAabb(rec.own.get());
    return;
  }
  BodyRecord& body = bodies_[rec.body];
  const btTransform local = localPose(rec, body);
  if (sameTransform(local, rec.local)) return;
  rec.local = local;
  if (rec.trigger) {
    rec.own->setWorldTransform(objectPose(body) * rec.local);
    if (!rec.refused) world_.updateSingleAabb(rec.own.get());
  } else {
    body.compound->updateChildTransform(rec.child, rec.local, true);
    if (!body.refused) world_.updateSingleAabb(body.rigid.get());
  }
}

void BulletWorld::pushMoved(const SceneObject& object) {
  if (!object.activeInHierarchy()) return;
  // Bodies first, so that the colliders below measure their offsets from the new pose.
  forEachComponent<Rigidbody>(object, [&](const Rigidbody& rb) {
    if (rb.backendIndex == kNone) return;
    teleportBody(bodies_[rb.backendIndex]);
    placeTriggersOf(bodies_[rb.backendIndex]);
    if (!bodies_[rb.backendIndex].refused) codeMoved_.push_back(rb.backendIndex);
  });
  forEachComponent<Collider>(object, [&](const Collider& col) {
    if (col.backendIndex != kNone) refreshCollider(col.backendIndex);
  });
  for (const SceneObject* child : object.children()) pushMoved(*child);
}

// --- The step ------------------------------------------------------------------------------------

template <class Recovered>
void BulletWorld::pushMovedAndRecover(std::span<const Ref<SceneObject>> moved, Recovered recovered) {
  for (const Ref<SceneObject>& m : moved)
    if (const SceneObject* o = m.get()) pushMoved(*o);
  // A body moved by code into the scenery comes out before the step meets it there; once all
  // moves are in, so that the scenery it is measured against is where code put it.
  for (std::uint32_t b : codeMoved_) {
    if (recoverFromOverlap(bodies_[b])) recovered(bodies_[b]);
    placeTriggersOf(bodies_[b]);
  }
  codeMoved_.clear();
}

void BulletWorld::settle(std::span<const Ref<SceneObject>> moved) {
  pushMovedAndRecover(moved, [this](BodyRecord& body) {
    // Position alone: the body's rotation and velocity stay as the frame left them. A position the
    // object refuses (not finite) sends the body back to the object's place, as after a step.
    SceneObject& o = *body.object.get();
    if (!o.setWorldPoseFromPhysics(toVec3(objectPose(body).getOrigin()), o.rotation())) teleportBody(body);
  });
}

void BulletWorld::step(float dt, std::span<const Ref<SceneObject>> moved, std::vector<PhysicsEvent>& events) {
  pushMovedAndRecover(moved, [](BodyRecord&) {});

  if (dt != stepLength_) {
    stepLength_ = dt;
    for (BodyRecord& body : bodies_)
      if (body.body != nullptr) applyDamping(body);
  }

  // What was made since the last step is weighed before the step pairs it with anything.
  admitArrivals();

  // A trigger's contacts are rebuilt from scratch each step: kept points of a body deep inside a
  // response-less volume go stale and would report the exit late.
  const int manifolds = dispatcher_.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    btPersistentManifold* m = dispatcher_.getManifoldByIndexInternal(i);
    if (!m->getBody0()->hasContactResponse() || !m->getBody1()->hasContactResponse()) m->clearManifold();
  }

  // One step of exactly dt; the engine keeps its own accumulator.
  world_.stepSimulation(dt, 0, dt);
  ++steps_;
  pairsAfterStep_ = static_cast<std::size_t>(world_.getPairCache()->getNumOverlappingPairs());
  tidyScenery();

  for (BodyRecord& body : bodies_) {
    if (!stepped(body)) continue;
    if (!body.body->isKinematic) {
      // What the step drove into the scenery (a landing) comes out before anyone sees it.
      recoverFromOverlap(body);
      const btTransform t = objectPose(body);
      SceneObject& o = *body.object.get();
      // A body that cannot turn keeps its object's rotation bit for bit.
      const Rigidbody& rb = *body.body;
      const bool turns = !(rb.freezeRotationX && rb.freezeRotationY && rb.freezeRotationZ);
      if (!o.setWorldPoseFromPhysics(toVec3(t.getOrigin()), turns ? toQuat(t.getRotation()) : o.rotation())) {
        // The step ran away to infinity (the object says so in the log): the body starts again,
        // still, from the object's last place, rather than carry the infinity into its contacts.
        teleportBody(body);
        body.rigid->setLinearVelocity(btVector3(0, 0, 0));
        body.rigid->setAngularVelocity(btVector3(0, 0, 0));
      }
      // Ray casts until the next step see the body where it now is.
      world_.updateSingleAabb(body.rigid.get());
    }
    placeTriggersOf(body);
  }

  collectTouching();

  // What changed since the last step, in the order of the pairs' creation.
  std::size_t p = 0, c = 0;
  while (p < previous_.size() || c < current_.size()) {
    if (c == current_.size() || (p < previous_.size() && previous_[p].key < current_[c].key)) {
      const Touch& t = previous_[p++];
      report(t.trigger ? PhysicsEvent::Kind::TriggerExit : PhysicsEvent::Kind::ContactEnd, t, events);
    } else if (p == previous_.size() || current_[c].key < previous_[p].key) {
      const Touch& t = current_[c++];
      report(t.trigger ? PhysicsEvent::Kind::TriggerEnter : PhysicsEvent::Kind::ContactBegin, t, events);
    } else {
      const Touch& was = previous_[p++];
      const Touch& now = current_[c++];
      if (was.trigger != now.trigger) {
        // The collider turned trigger or solid while touching: the old kind ends, the new begins.
        report(was.trigger ? PhysicsEvent::Kind::TriggerExit : PhysicsEvent::Kind::ContactEnd, was, events);
        report(now.trigger ? PhysicsEvent::Kind::TriggerEnter : PhysicsEvent::Kind::ContactBegin, now, events);
      } else if (now.trigger) {
        report(PhysicsEvent::Kind::TriggerStay, now, events);
      }
    }
  }
  previous_.swap(current_);

  // Every removed collider has now had its ended pairs reported.
  for (std::uint32_t i : retired_) {
    ColliderRecord& rec = colliders_[i];
    rec.ref.reset();
    rec.object.reset();
    freeColliders_.push_back(i);
  }
  retired_.clear();
}

// Scenery filed one at a time (a few objects per step, never a scene's worth at once) goes into
// the tree of still objects one insertion at a time, over the two steps after it was added, and
// can leave that tree deep and lopsided, so that every ray pays for it. Once a large batch of it
// has settled there, the trees are rebuilt in one go.
void BulletWorld::tidyScenery() {
  constexpr std::uint32_t kBatch = SceneryBroadphase::kSinglyFiled;
  const std::uint32_t singly = broadphase_.singlyFiled();
  if (singly < kBatch || singly * 4 < sceneryCount_ || steps_ < tidyFrom_ + 2) return;
  broadphase_.optimize();
  broadphase_.tidied();
}

// --- Touching pairs ------------------------------------------------------------------------------

void BulletWorld::addTouch(std::uint32_t x, std::uint32_t y) {
  const ColliderRecord& rx = colliders_[x];
  const ColliderRecord& ry = colliders_[y];
  Touch t;
  if (rx.sequence < ry.sequence) {
    t.a = x;
    t.b = y;
  } else {
    t.a = y;
    t.b = x;
  }
  t.key = (static_cast<std::uint64_t>(colliders_[t.a].sequence) << 32) | colliders_[t.b].sequence;
  t.trigger = rx.trigger || ry.trigger;
  current_.push_back(t);
}

void BulletWorld::collectTouching() {
  current_.clear();
  const int manifolds = dispatcher_.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = dispatcher_.getManifoldByIndexInternal(i);
    const int points = m->getNumContacts();
    if (points == 0) continue;
    const btCollisionObject* a = m->getBody0();
    const btCollisionObject* b = m->getBody1();
    // Each child of a compound body has a manifold of its own with the other object, and each
    // point names its child; any point of any of them makes that pair of colliders touch.
    const bool compound = a->getCollisionShape()->isCompound() || b->getCollisionShape()->isCompound();
    for (int k = 0; k < (compound ? points : 1); ++k) {
      const btManifoldPoint& pt = m->getContactPoint(k);
      const std::uint32_t x = colliderOf(a, pt.m_index0);
      const std::uint32_t y = colliderOf(b, pt.m_index1);
      if (x == kNone || y == kNone || x == y) continue;
      addTouch(x, y);
    }
  }
  std::sort(current_.begin(), current_.end(), [](const Touch& l, const Touch& r) { return l.key < r.key; });
  current_.erase(std::unique(current_.begin(), current_.end(),
                             [](const Touch& l, const Touch& r) { return l.key == r.key; }),
                 current_.end());
}

// --- Events --------------------------------------------------------------------------------------

void BulletWorld::report(PhysicsEvent::Kind kind, const Touch& touch, std::vector<PhysicsEvent>& events) const {
  // A side that has left the world hears nothing more; the other side still does.
  if (colliders_[touch.a].live) reportSide(kind, touch.a, touch.b, events);
  if (colliders_[touch.b].live) reportSide(kind, touch.b, touch.a, events);
}

void BulletWorld::reportSide(PhysicsEvent::Kind kind, std::uint32_t self, std::uint32_t other,
                             std::vector<PhysicsEvent>& events) const {
  const ColliderRecord& me = colliders_[self];
  const ColliderRecord& them = colliders_[other];
  PhysicsEvent e;
  e.kind = kind;
  e.receiver = me.object;
  e.otherObject = them.object;
  e.otherCollider = them.ref;
  if (them.live) {
    const SceneObject& o = *them.object.get();
    e.otherTag = o.tag();
    e.otherLayer = o.layer();
  } else {
    e.otherTag = them.tag;
    e.otherLayer = them.layer;
  }
  // A collider on a child of its body also speaks for the body.
  const SceneObject* bodyObject = me.body != kNone ? bodies_[me.body].object.get() : nullptr;
  if (bodyObject != nullptr && bodyObject != me.object.get()) {
    events.push_back(e);
    e.receiver = bodies_[me.body].object;
  }
  events.push_back(std::move(e));
}

}  // namespace runner::bullet
