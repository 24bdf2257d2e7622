#pragma once
/// The Bullet physics world behind PhysicsBackend. Internal to the Bullet backend: only files in
/// this folder include it (and Bullet).
///
/// How the engine's components map onto Bullet:
/// - A Rigidbody is a btRigidBody with a compound shape; the solid colliders on its object and on
///   child objects without a nearer body are the compound's children. A body whose one solid
///   collider sits on its own object uses that collider's shape directly, with the Bullet body
///   at the collider's centre (the object is that far from it). Pairs with a compound side go
///   through the backend's own compound algorithm (bullet_compound.cpp).
/// - A trigger collider that belongs to a body is a response-less collision object of its own that
///   follows the body (a compound cannot mix solid and trigger children).
/// - A collider with no body above it is a static collision object.
/// Friction and bounciness combine as Bullet does (the product of the two sides): a body's
/// `friction` times the static collider's `friction`; statics bounce fully, so a body's
/// `bounciness` is what a contact with the scenery gets.
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backends/bullet/bullet_broadphase.hpp"
#include "backends/bullet/bullet_mesh.hpp"
#include "engine/physics.hpp"

namespace runner::bullet {

/// No record: a collider or body that is not in the world, a static collider's missing body.
inline constexpr std::uint32_t kNone = UINT32_MAX;

/// Conversions between the engine's glm values and Bullet's; exact, component for component.
inline btVector3 toBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline btQuaternion toBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Vec3 toVec3(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quat toQuat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

/// What a Bullet collision object stands for; kept in its user index 2 for the pair filter.
enum class ObjectKind : int { StaticSolid, StaticTrigger, DynamicBody, KinematicBody, BodyTrigger };

/// A shape for a built-in collider (box, sphere, capsule) at its object's lossy scale; mesh
/// colliders are MeshShapes' (bullet_mesh.hpp).
std::unique_ptr<btCollisionShape> buildShape(const Collider& collider, Vec3 scale);

/// Makes `dispatcher` meet every pair with a compound side through the backend's own compound
/// algorithm, which keeps a child's contacts while it is within the contact-breaking distance.
/// The dispatcher's configuration must hold algorithms of compoundAlgorithmSize() bytes.
void useOwnCompoundAlgorithm(btCollisionDispatcher& dispatcher);
/// The size of that algorithm, for the collision configuration's pool.
int compoundAlgorithmSize();

/// The physics world: one per engine, single-threaded. The PhysicsBackend calls may come at any
/// time between steps, including from inside the handlers of a step's events.
class BulletWorld final : public PhysicsBackend {
 public:
  /// The most pairs of overlapping collision objects the world takes on. The cost of a step grows
  /// with them (3,000 boxes made in one place make 4.5 million pairs, seconds and gigabytes a
  /// step); a scene starts with far fewer (the loader refuses more than 4,096 at its start). A
  /// body or collider made while the game runs whose pairs would take the world past it is
  /// refused when the next step begins: it leaves Bullet's world (the record stays), so it stays
  /// where it was made, moves and touches nothing, rays pass through it and no step pays for it;
  /// one error line a step says how many were refused.
  static constexpr std::size_t kPairBudget = 8192;

  BulletWorld();
  ~BulletWorld() override;
  BulletWorld(const BulletWorld&) = delete;
  BulletWorld& operator=(const BulletWorld&) = delete;

  void addCollider(Collider& collider) override;
  void removeCollider(Collider& collider) override;
  void addBody(Rigidbody& body) override;
  void removeBody(Rigidbody& body) override;
  void colliderChanged(Collider& collider) override;
  void bodyChanged(Rigidbody& body) override;
  void step(float dt, std::span<const Ref<SceneObject>> moved,
            std::vector<PhysicsEvent>& events) override;
  void settle(std::span<const Ref<SceneObject>> moved) override;
  Vec3 velocity(const Rigidbody& body) const override;
  void setVelocity(Rigidbody& body, Vec3 velocity) override;
  void addForce(Rigidbody& body, Vec3 force) override;
  bool raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
               RaycastHit& hit) override;
  void setGravity(Vec3 gravity) override;

  /// The collider record behind a Bullet object; `childIndex` names the compound child of a
  /// body (from a contact point or a ray's shape info). kNone when it is not one of ours.
  std::uint32_t colliderOf(const btCollisionObject* object, int childIndex) const;
  /// The layer a ray sees for that collider record.
  int layerOf(std::uint32_t collider) const;
  /// Whether the broadphase should pair these two objects at all (see the pair filter).
  bool wantsPair(const btCollisionObject& a, const btCollisionObject& b) const;


 private:
  struct ColliderRecord {
    Collider* collider = nullptr;  // null once removed
    Ref<Collider> ref;
    Ref<SceneObject> object;
    std::uint32_t sequence = 0;  // creation order, never reused: orders pairs and events
    bool live = false;
    bool trigger = false;
    std::uint32_t body = kNone;  // the owning body record; kNone for a static collider
    int child = -1;              // index in the owning body's compound (solid colliders)
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> own;  // a static collider, or a trigger following its body
    btTransform local = btTransform::getIdentity();  // pose relative to the owning body
    Vec3 scale{1.0f};                                 // the lossy scale the shape was built for
    // The object's tag and layer when it left, for the ended events the other side still gets.
    std::string tag;
    int layer = 0;
    bool refused = false;   // out of Bullet's world: refused for the pair budget, or a refused body's
    bool arriving = false;  // made since the last step, not yet weighed against the budget
    std::uint32_t arrivingPairs = 0;  // arriving scenery: the bodies in the world it meets
  };

  struct BodyRecord {
    Rigidbody* body = nullptr;  // null when the record is free
    Ref<SceneObject> object;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> rigid;
    std::vector<std::uint32_t> solids;    // compound child i is collider record solids[i]
    std::vector<std::uint32_t> triggers;  // trigger colliders following this body
    // Where the Bullet body sits in its object's frame: the centre of a collider used directly,
    // else zero. The body turns with its object, so this is a shift alone.
    btVector3 shift{0, 0, 0};
    bool refused = false;   // for the pair budget: out of Bullet's world, with its triggers
    bool arriving = false;  // made since the last step, not yet weighed against the budget
  };
  /// A body in Bullet's world: live and not refused. Only such bodies are stepped and moved.
  static bool stepped(const BodyRecord& body) { return body.body != nullptr && !body.refused; }

  /// A body or static collider made since the last step, waiting to be weighed against the pair
  /// budget when the next one begins (bullet_budget.cpp).
  struct Arrival {
    bool body = false;
    std::uint32_t index = kNone;
  };

  /// A pair of colliders that touch: `a` is the one created first.
  struct Touch {
    std::uint64_t key = 0;  // (sequence of a) << 32 | sequence of b
    std::uint32_t a = kNone, b = kNone;
    bool trigger = false;
  };

  // Records.
  std::uint32_t allocateCollider();
  std::uint32_t allocateBody();
  /// The nearest body at or above `object` that is in the world, or kNone.
  std::uint32_t ownerOf(const SceneObject& object) const;
  /// Puts a collider's record into the world: builds its shape and joins its owner, or stands
  /// alone as static.
  void attach(std::uint32_t index);
  /// Takes a collider's record out of the world (keeps the record and its sequence).
  void detach(std::uint32_t index);
  void compoundChanged(BodyRecord& body);
  void applyBodySettings(BodyRecord& body);
  void applyDamping(BodyRecord& body);
  /// Gives every collider under `object` the owner it should have now.
  void rehomeSubtree(const SceneObject& object);

  // Poses.
  /// The body's object's pose as the physics has it, and the Bullet pose for an object pose.
  static btTransform objectPose(const BodyRecord& body);
  static btTransform bulletPose(const BodyRecord& body, const btTransform& object);
  btTransform colliderWorldPose(const ColliderRecord& rec) const;
  btTransform localPose(const ColliderRecord& rec, const BodyRecord& body) const;
  void pushMoved(const SceneObject& object);
  void refreshCollider(std::uint32_t index);
  void teleportBody(BodyRecord& body);
  void placeTriggersOf(const BodyRecord& body);
  /// Moves a dynamic body out of the scenery and kinematic bodies it overlaps by more than a
  /// resting contact does, at once and without changing its velocity (bullet_recovery.cpp).
  /// Takes the body out of the scenery it overlaps; true when that moved it.
  bool recoverFromOverlap(BodyRecord& body);
  /// Pushes the moves by code to the bodies and colliders, and takes the bodies moved out of the
  /// scenery; calls `recovered` for each body that came out.
  template <class Recovered>
  void pushMovedAndRecover(std::span<const Ref<SceneObject>> moved, Recovered recovered);

  void tidyScenery();

  // The pair budget (bullet_budget.cpp).
  /// Weighs the arrivals since the last step, in the order they came, against the budget.
  void admitArrivals();
  /// Pairs the arrival's object would make with objects already in the world or admitted before it.
  std::size_t pairsOf(const btCollisionObject& object);
  /// Counts, for each arriving static collider, the bodies (and body triggers) already in the
  /// world that it meets, into its arrivingPairs.
  void countArrivingScenery();
  bool waitsToBeWeighed(const btCollisionObject& object) const;
  /// Takes a body and its triggers, or a static collider, out of Bullet's world for good.
  void refuseBody(BodyRecord& body);
  void refuseCollider(ColliderRecord& rec);

  // The step's events.
  void collectTouching();
  void addTouch(std::uint32_t x, std::uint32_t y);
  void report(PhysicsEvent::Kind kind, const Touch& touch, std::vector<PhysicsEvent>& events) const;
  void reportSide(PhysicsEvent::Kind kind, std::uint32_t self, std::uint32_t other,
                  std::vector<PhysicsEvent>& events) const;

  struct PairFilter final : btOverlapFilterCallback {
    const BulletWorld* world = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
  };

  /// Bullet's world, with the two per-step passes over every collision object narrowed to the
  /// bodies and their triggers: scenery sleeps and only changes when code moves it, which
  /// updates it at once. The same work as Bullet's own passes, without visiting the scenery.
  class StepWorld final : public btDiscreteDynamicsWorld {
   public:
    StepWorld(BulletWorld& owner, btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
              btConstraintSolver* solver, btCollisionConfiguration* configuration);
    void updateAabbs() override;

   protected:
    void saveKinematicState(btScalar timeStep) override;

   private:
    BulletWorld& owner_;
  };

  /// Bullet's island manager, with its two passes over every collision object (numbering the
  /// objects that islands are made of, then writing their islands back) narrowed to the bodies
  /// and their triggers, taken in the world's order as Bullet takes them. Scenery never joins an
  /// island: Bullet's passes only ever give it the island "none", which it keeps from the start.
  class BodyIslands final : public btSimulationIslandManager {
   public:
    explicit BodyIslands(BulletWorld& owner) : owner_(owner) {}
    void updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) override;
    void storeIslandActivationState(btCollisionWorld* world) override;

   private:
    BulletWorld& owner_;
  };

  // Room in Bullet's pool of pair algorithms for the backend's compound algorithm.
  static btDefaultCollisionConstructionInfo configurationInfo();

  btDefaultCollisionConfiguration configuration_;
  btCollisionDispatcher dispatcher_;
  SceneryBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  StepWorld world_;
  PairFilter filter_;
  Vec3 gravity_{0.0f, -9.81f, 0.0f};
  float stepLength_ = 0.02f;  // the damping of every body is computed for this step length

  MeshShapes meshShapes_;  // before the records: their shapes may view its triangle trees
  std::vector<ColliderRecord> colliders_;
  std::vector<std::uint32_t> freeColliders_;
  std::vector<std::uint32_t> retired_;  // removed since the last step; freed after it reports
  std::vector<BodyRecord> bodies_;
  std::vector<std::uint32_t> freeBodies_;
  std::uint32_t nextSequence_ = 1;

  // Scenery in the world, and the step at which the broadphase began filing scenery one at a
  // time since its trees were last rebuilt.
  std::uint32_t sceneryCount_ = 0;
  std::uint64_t steps_ = 0;
  std::uint64_t tidyFrom_ = 0;

  std::vector<Touch> previous_;
  std::vector<Touch> current_;
  std::vector<std::uint32_t> scratch_;
  // Bodies whose poses code wrote before this step; a stand-in object for a compound body's part.
  std::vector<std::uint32_t> codeMoved_;
  btCollisionObject probe_;
  std::vector<btCollisionObject*> movers_;  // the bodies and their triggers in world order, per step
  std::vector<Arrival> arrivals_;
  std::size_t pairsAfterStep_ = 0;  // pairs in the world when the last step ended
};

}  // namespace runner::bullet
