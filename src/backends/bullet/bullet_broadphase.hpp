#pragma once
/// The broadphase behind the Bullet world. Internal to the Bullet backend.
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <vector>

namespace runner::bullet {

/// Bullet's two-tree broadphase (a tree of moving objects, a tree of still ones), except that a
/// scene's worth of scenery is filed in bulk. Bullet files each new object into the moving tree
/// one insertion at a time and moves it to the still tree two steps later, one insertion at a
/// time again: a course laid out in order makes both trees deep and lopsided, and the cost grows
/// with the square of the number of pieces. Here, past the first kSinglyFiled scenery objects
/// between two steps, new scenery waits unfiled; before anything else reads or changes the
/// broadphase, the waiting scenery is built into the still tree in one go and meets the moving
/// objects that were there before it, as Bullet's own filing would have it meet them. Objects
/// keep their ids and creation order, so pairs are made in the same order as before.
class SceneryBroadphase final : public btDbvtBroadphase {
 public:
  /// Scenery objects filed one at a time between two steps before the rest waits for the bulk.
  static constexpr std::uint32_t kSinglyFiled = 64;

  SceneryBroadphase() = default;
  ~SceneryBroadphase();
  SceneryBroadphase(const SceneryBroadphase&) = delete;
  SceneryBroadphase& operator=(const SceneryBroadphase&) = delete;

  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                 int collisionFilterGroup, int collisionFilterMask,
                                 btDispatcher* dispatcher) override;
  void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
  void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
               btDispatcher* dispatcher) override;
  void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
               const btVector3& aabbMin = btVector3(0, 0, 0), const btVector3& aabbMax = btVector3(0, 0, 0)) override;
  void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) override;
  void calculateOverlappingPairs(btDispatcher* dispatcher) override;
  void getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const override;
  void resetPool(btDispatcher* dispatcher) override;

  /// Scenery filed one insertion at a time (Bullet's way) since the last call of tidied().
  std::uint32_t singlyFiled() const { return singlyFiled_; }
  /// Both trees rebuilt from their leaves (btDbvtBroadphase::optimize) after singly filed scenery.
  void tidied() { singlyFiled_ = 0; }

  /// Builds the waiting scenery into the still tree; nothing to do when none waits.
  void fileWaiting();

 private:
  std::vector<btDbvtProxy*> waiting_;
  std::uint32_t thisStep_ = 0;  // scenery filed one at a time since the last step
  std::uint32_t singlyFiled_ = 0;
};

}  // namespace runner::bullet
