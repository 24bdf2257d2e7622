// The world's budget of overlapping pairs: what is made while the game runs joins the world's
// pairs only while they stay within it (BulletWorld::kPairBudget).
#include <string>

#include "backends/bullet/bullet_world.hpp"
#include "engine/engine.hpp"
#include "engine/log.hpp"
#include "engine/object.hpp"

namespace runner::bullet {

namespace {

ObjectKind kindOf(const btCollisionObject& o) { return static_cast<ObjectKind>(o.getUserIndex2()); }

// Counts the broadphase's objects whose bounds meet one object's that the world would pair it
// with, leaving out those `skip` names.
template <class Skip>
struct PairCount final : btBroadphaseAabbCallback {
  const BulletWorld& world;
  const btCollisionObject& self;
  Skip skip;
  std::size_t pairs = 0;
  PairCount(const BulletWorld& w, const btCollisionObject& s, Skip k) : world(w), self(s), skip(k) {}
  bool process(const btBroadphaseProxy* proxy) override {
    const auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (other != &self && !skip(*other) && world.wantsPair(self, *other)) ++pairs;
    return true;
  }
};

}  // namespace

bool BulletWorld::waitsToBeWeighed(const btCollisionObject& o) const {
  switch (kindOf(o)) {
    case ObjectKind::StaticSolid:
    case ObjectKind::StaticTrigger: return colliders_[static_cast<std::size_t>(o.getUserIndex())].arriving;
    case ObjectKind::DynamicBody:
    case ObjectKind::KinematicBody:
    case ObjectKind::BodyTrigger: return bodies_[static_cast<std::size_t>(o.getUserIndex3())].arriving;
  }
  return false;
}

std::size_t BulletWorld::pairsOf(const btCollisionObject& object) {
  btVector3 low, high;
  object.getCollisionShape()->getAabb(object.getWorldTransform(), low, high);
  // A pair with an arrival still waiting is counted when that one is weighed, against this one.
  const auto skip = [&](const btCollisionObject& other) { return waitsToBeWeighed(other); };
  PairCount<decltype(skip)> count(*this, object, skip);
  broadphase_.aabbTest(low, high, count);
  return count.pairs;
}

namespace {

// Counts the arriving scenery one object already in the world meets (into each piece's
// arrivingPairs).
template <class Counter>
struct SceneryMet final : btBroadphaseAabbCallback {
  const BulletWorld& world;
  const btCollisionObject& self;
  Counter counter;
  SceneryMet(const BulletWorld& w, const btCollisionObject& s, Counter c) : world(w), self(s), counter(c) {}
  bool process(const btBroadphaseProxy* proxy) override {
    const auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (std::uint32_t* count = counter(*other); count != nullptr && world.wantsPair(self, *other)) ++*count;
    return true;
  }
};

}  // namespace

void BulletWorld::countArrivingScenery() {
  // The arriving scenery's own counter, when `other` is arriving scenery.
  const auto counter = [this](const btCollisionObject& other) -> std::uint32_t* {
    const ObjectKind kind = kindOf(other);
    if (kind != ObjectKind::StaticSolid && kind != ObjectKind::StaticTrigger) return nullptr;
    ColliderRecord& rec = colliders_[static_cast<std::size_t>(other.getUserIndex())];
    return rec.arriving ? &rec.arrivingPairs : nullptr;
  };
  const auto meet = [&](const btCollisionObject& mover) {
    btVector3 low, high;
    mover.getCollisionShape()->getAabb(mover.getWorldTransform(), low, high);
    SceneryMet<decltype(counter)> met(*this, mover, counter);
    broadphase_.aabbTest(low, high, met);
  };
  for (const BodyRecord& body : bodies_) {
    if (!stepped(body) || body.arriving) continue;
    meet(*body.rigid);
    for (std::uint32_t t : body.triggers) meet(*colliders_[t].own);
  }
}

void BulletWorld::admitArrivals() {
  if (arrivals_.empty()) return;
  std::size_t pairs = pairsAfterStep_, refusedCount = 0;
  SceneObject* first = nullptr;
  // Scenery first, all of it at once: it pairs only with what moves, so the few bodies in the
  // world are asked which of the new pieces they meet, where asking each of a scene's worth of
  // pieces would cost as much as the pieces. Then the new bodies, in the order they came, each
  // meeting what is in the world and what was admitted before it, scenery included.
  countArrivingScenery();
  for (const bool bodies : {false, true}) {
    for (const Arrival& a : arrivals_) {
      if (a.body != bodies) continue;
      bool* arriving = nullptr;
      btCollisionObject* object = nullptr;
      SceneObject* owner = nullptr;
      std::size_t more = 0;
      if (a.body) {
        BodyRecord& body = bodies_[a.index];
        arriving = &body.arriving;
        object = body.rigid.get();
        owner = body.object.get();
      } else {
        ColliderRecord& rec = colliders_[a.index];
        arriving = &rec.arriving;
        object = rec.own.get();
        owner = rec.object.get();
        more = rec.arrivingPairs;
      }
      // Gone again, or weighed already (a record reused since it arrived).
      if (!*arriving || object == nullptr || owner == nullptr) continue;
      *arriving = false;
      if (a.body) more = pairsOf(*object);
      if (pairs + more <= kPairBudget) {
        pairs += more;
        continue;
      }
      if (a.body) refuseBody(bodies_[a.index]);
      else refuseCollider(colliders_[a.index]);
      if (refusedCount++ == 0) first = owner;
    }
  }
  arrivals_.clear();
  if (first != nullptr)
    first->engine().log().error("physics: " + std::to_string(refusedCount) +
                                (refusedCount == 1 ? " body or collider" : " bodies or colliders") +
                                " made since the last step refused, the first on object \"" + first->id() +
                                "\": they would take the world past " + std::to_string(kPairBudget) +
                                " overlapping pairs; a refused one stays where it was made and touches nothing");
}

void BulletWorld::refuseBody(BodyRecord& body) {
  body.refused = true;
  world_.removeRigidBody(body.rigid.get());
  body.rigid->setLinearVelocity(btVector3(0, 0, 0));
  body.rigid->setAngularVelocity(btVector3(0, 0, 0));
  for (std::uint32_t t : body.triggers) refuseCollider(colliders_[t]);
}

void BulletWorld::refuseCollider(ColliderRecord& rec) {
  rec.refused = true;
  world_.removeCollisionObject(rec.own.get());
}

}  // namespace runner::bullet
