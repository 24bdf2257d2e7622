#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <LinearMath/btAabbUtil2.h>

#include "backends/bullet/bullet_world.hpp"

namespace runner::bullet {

namespace {

// Bullet's own compound algorithm drops a child's contact algorithm, with its manifold and every
// kept point, as soon as the child's exact bounds stop overlapping the other object's. A body at
// rest creeps up to touching distance and a little past it (a fraction of a micrometre), so every
// second or so its child lost the contact it stood on and fell for a step. A pair of two plain
// shapes keeps its manifold while the bounds overlap within the contact-breaking distance, and
// the manifold itself drops the points that move beyond it; the children here are treated alike.
// The children are few, so they are walked in order instead of through the compound's tree.
class CompoundAlgorithm final : public btCompoundCollisionAlgorithm {
 public:
  using btCompoundCollisionAlgorithm::btCompoundCollisionAlgorithm;

  void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                        const btDispatcherInfo& info, btManifoldResult* out) override {
    const btCollisionObjectWrapper* whole = m_isSwapped ? body1 : body0;
    const btCollisionObjectWrapper* other = m_isSwapped ? body0 : body1;
    const auto& compound = *static_cast<const btCompoundShape*>(whole->getCollisionShape());
    if (compound.getUpdateRevision() != m_compoundShapeRevision) {
      // Children came or went: the per-child algorithms are indexed by child.
      removeChildAlgorithms();
      preallocateChildAlgorithms(body0, body1);
      m_compoundShapeRevision = compound.getUpdateRevision();
    }

    // The points kept from the last step are measured again at the new poses first, as Bullet
    // does for any pair, so those beyond the breaking distance go even for a child not visited.
    for (int i = 0; i < m_childCollisionAlgorithms.size(); ++i) {
      if (m_childCollisionAlgorithms[i] == nullptr) continue;
      manifolds_.resize(0);
      m_childCollisionAlgorithms[i]->getAllContactManifolds(manifolds_);
      for (int m = 0; m < manifolds_.size(); ++m) {
        if (manifolds_[m]->getNumContacts() == 0) continue;
        out->setPersistentManifold(manifolds_[m]);
        out->refreshContactPoints();
        out->setPersistentManifold(nullptr);
      }
    }

    btVector3 otherMin, otherMax;
    other->getCollisionShape()->getAabb(other->getWorldTransform(), otherMin, otherMax);
    const btVector3 reach(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    for (int i = 0; i < m_childCollisionAlgorithms.size(); ++i) {
      btCollisionAlgorithm*& algorithm = m_childCollisionAlgorithms[i];
      const btCollisionShape* shape = compound.getChildShape(i);
      const btTransform pose = whole->getWorldTransform() * compound.getChildTransform(i);
      btVector3 childMin, childMax;
      shape->getAabb(pose, childMin, childMax);
      if (!TestAabbAgainstAabb2(childMin - reach, childMax + reach, otherMin, otherMax)) {
        if (algorithm != nullptr) {
          algorithm->~btCollisionAlgorithm();
          m_dispatcher->freeCollisionAlgorithm(algorithm);
          algorithm = nullptr;
        }
        continue;
      }
      // Contact points name the child by its index; their positions stay relative to the body.
      const btCollisionObjectWrapper child(whole, shape, whole->getCollisionObject(), pose, -1, i);
      if (algorithm == nullptr)
        algorithm = m_dispatcher->findAlgorithm(&child, other, m_sharedManifold, BT_CONTACT_POINT_ALGORITHMS);
      const bool first = out->getBody0Internal() == whole->getCollisionObject();
      const btCollisionObjectWrapper* saved = first ? out->getBody0Wrap() : out->getBody1Wrap();
      if (first) {
        out->setBody0Wrap(&child);
        out->setShapeIdentifiersA(-1, i);
      } else {
        out->setBody1Wrap(&child);
        out->setShapeIdentifiersB(-1, i);
      }
      algorithm->processCollision(&child, other, info, out);
      if (first) {
        out->setBody0Wrap(saved);
      } else {
        out->setBody1Wrap(saved);
      }
    }
  }

 private:
  btManifoldArray manifolds_;  // scratch; keeps its capacity for the pair's lifetime
};

template <bool kSwapped>
struct CompoundCreate final : btCollisionAlgorithmCreateFunc {
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                 const btCollisionObjectWrapper* body0,
                                                 const btCollisionObjectWrapper* body1) override {
    void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(static_cast<int>(sizeof(CompoundAlgorithm)));
    return new (memory) CompoundAlgorithm(info, body0, body1, kSwapped);
  }
};

}  // namespace

int compoundAlgorithmSize() { return static_cast<int>(sizeof(CompoundAlgorithm)); }

void useOwnCompoundAlgorithm(btCollisionDispatcher& dispatcher) {
  static CompoundCreate<false> compoundFirst;
  static CompoundCreate<true> compoundSecond;
  // A pair of two compounds ends up here too: each child of the first meets the second whole,
  // which in turn meets that child through its own children.
  for (int type = 0; type < MAX_BROADPHASE_COLLISION_TYPES; ++type) {
    dispatcher.registerCollisionCreateFunc(type, COMPOUND_SHAPE_PROXYTYPE, &compoundSecond);
    dispatcher.registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, type, &compoundFirst);
  }
}

}  // namespace runner::bullet
