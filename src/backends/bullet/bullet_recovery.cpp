// Pushing bodies out of the scenery they sank into.
//
// Bullet's solver takes back only a part of an overlap each step (its error-reduction factor),
// so a body that code moves into a slope every frame, or that falls into the floor within one
// step, stays sunk for many steps. Here the overlap is taken back at once, by moving the body
// (not by giving it speed): after a move written by code, before the step sees it, and after each
// step. A body keeps kAllowedOverlap of it, well inside the contact-breaking distance, so that a
// contact that was there stays there and is reported exactly as before.
#include "backends/bullet/bullet_world.hpp"

namespace runner::bullet {

namespace {

// What a resting contact may keep: less than the contact-breaking distance (2 cm), so that the
// pair keeps its contact points.
constexpr btScalar kAllowedOverlap = 0.005f;
// A body wedged between pieces is pushed out of the deepest overlap first, then looked at again.
constexpr int kRounds = 4;

// The deepest overlap of one collision object with the scenery and kinematic bodies.
struct DeepestOverlap final : btCollisionWorld::ContactResultCallback {
  explicit DeepestOverlap(const btCollisionObject& body) : self(&body) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (!other->hasContactResponse()) return false;
    const auto kind = static_cast<ObjectKind>(other->getUserIndex2());
    // Other dynamic bodies are the solver's to separate: both sides move.
    return kind == ObjectKind::StaticSolid || kind == ObjectKind::KinematicBody;
  }

  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* a, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    const btScalar overlap = -point.getDistance();
    if (overlap <= depth) return 0;
    depth = overlap;
    // The way out moves the body's deepest point onto the other's surface.
    push = a->getCollisionObject() == self ? point.getPositionWorldOnB() - point.getPositionWorldOnA()
                                           : point.getPositionWorldOnA() - point.getPositionWorldOnB();
    return 0;
  }

  const btCollisionObject* self;
  btScalar depth = 0;
  btVector3 push{0, 0, 0};
};

}  // namespace

bool BulletWorld::recoverFromOverlap(BodyRecord& body) {
  btRigidBody& rigid = *body.rigid;
  if (rigid.isStaticOrKinematicObject() || !rigid.hasContactResponse()) return false;
  bool moved = false;
  const btCollisionShape* shape = rigid.getCollisionShape();
  const auto* compound = shape->isCompound() ? static_cast<const btCompoundShape*>(shape) : nullptr;
  for (int round = 0; round < kRounds; ++round) {
    DeepestOverlap found(rigid);
    if (compound == nullptr) {
      world_.contactTest(&rigid, found);
    } else {
      // Each part on its own, through a stand-in object that is not in the world.
      for (int i = 0; i < compound->getNumChildShapes(); ++i) {
        probe_.setCollisionShape(const_cast<btCollisionShape*>(compound->getChildShape(i)));
        probe_.setWorldTransform(rigid.getWorldTransform() * compound->getChildTransform(i));
        DeepestOverlap part(probe_);
        world_.contactTest(&probe_, part);
        if (part.depth > found.depth) {
          found.depth = part.depth;
          found.push = part.push;
        }
      }
    }
    if (found.depth <= kAllowedOverlap) return moved;
    btTransform pose = rigid.getWorldTransform();
    pose.setOrigin(pose.getOrigin() + found.push * ((found.depth - kAllowedOverlap) / found.depth));
    rigid.setWorldTransform(pose);
    rigid.setInterpolationWorldTransform(pose);
    world_.updateSingleAabb(&rigid);
    moved = true;
  }
  return moved;
}

}  // namespace runner::bullet
