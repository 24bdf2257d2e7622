#pragma once
/// Scene objects: name, tag, layer, active flag, transform with parent, and components.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.hpp"
#include "engine/ref.hpp"

namespace runner {

class Component;
class Engine;
class SceneObject;
struct TypeInfo;
template <class T>
class Describe;
template <class T>
const TypeInfo& typeInfo();

/// T has a description of its own (a static describe(Describe<T>&), see engine/reflect.hpp): the
/// type registry knows which components are T's, so finding one needs no C++ runtime cast.
template <class T>
concept Described = requires(Describe<T>& d) { T::describe(d); };

/// Told when an object's world placement may have changed: a write by code to its transform or to
/// a parent's, a new parent, a pose from physics. Called from inside that write, before it returns:
/// the listener notes the object and reads its placement later, touching no transform.
class MoveListener {
 public:
  virtual void worldMoved(SceneObject& object) = 0;

 protected:
  ~MoveListener() = default;
};

/// An object of the scene. The engine creates and destroys it; game code holds Ref<SceneObject>.
/// Positions are world units; rotations are unit quaternions; +z is forward, +y up, +x right.
class SceneObject final : public Trackable {
 public:
  SceneObject(Engine& engine, std::string id, std::string name);
  ~SceneObject() override;

  /// The id given in the scene data (unique within the scene), or one the engine made up for a
  /// created object. Used by traces and watches.
  const std::string& id() const { return id_; }
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  bool compareTag(std::string_view tag) const { return tag_ == tag; }
  /// Physics layer, 0 to 31.
  int layer() const { return layer_; }

  /// The object's own active flag.
  bool activeSelf() const { return activeSelf_; }
  /// Active and every parent active: only such objects' components get calls.
  bool activeInHierarchy() const { return activeInHierarchy_; }
  /// Shows or hides the object. Hiding ends the timed sequences of its behaviours and of those of
  /// its children, and takes its colliders out of the physics world.
  void setActive(bool active);
  /// Marked for destruction at the end of this frame (or later, for a delayed destruction).
  bool destroyPending() const { return destroyPending_; }

  // Transform ---------------------------------------------------------------------------------
  /// The world position; inline, since every piece of a course reads its own each frame.
  Vec3 position() const {
    if (parent_ == nullptr) return localPosition_;
    if (worldStale_) localToWorld();
    return worldPosition_;
  }
  void setPosition(Vec3 world);
  Vec3 localPosition() const { return localPosition_; }
  void setLocalPosition(Vec3 local);
  Quat rotation() const;
  void setRotation(Quat world);
  Quat localRotation() const { return localRotation_; }
  void setLocalRotation(Quat local);
  Vec3 localScale() const { return localScale_; }
  void setLocalScale(Vec3 scale);
  /// The product of the scales down the parent chain (exact for unrotated parents).
  Vec3 lossyScale() const;
  /// World directions of the object's own +x, +y and +z axes, unit length.
  Vec3 right() const;
  Vec3 up() const;
  Vec3 forward() const;
  /// Moves the object by `delta` expressed in its own axes (rotation applies, scale does not).
  void translate(Vec3 delta);
  /// Turns the object so that its forward axis points at `point`, with `worldUp` as up.
  void lookAt(Vec3 point, Vec3 worldUp = Vec3(0, 1, 0));
  /// Local-to-world matrix.
  Mat4 localToWorld() const;
  Mat4 localMatrix() const;
  /// Maps a point from the object's local space to world space.
  Vec3 transformPoint(Vec3 local) const;

  SceneObject* parent() const { return parent_; }
  /// Attaches to `parent` (null: detaches) keeping the world position, rotation and (as far as
  /// possible) scale. Attaching to itself or to one of its own children is ignored.
  void setParent(SceneObject* parent);
  std::span<SceneObject* const> children() const { return children_; }

  // Components --------------------------------------------------------------------------------
  /// The first component of kind T (or of a type described as deriving from it), or null.
  template <Described T>
  T* getComponent() const {
    return static_cast<T*>(getComponent(typeInfo<T>()));
  }
  /// The first component whose type stands for `type` (is it, or is described as deriving from
  /// it), or null.
  Component* getComponent(const TypeInfo& type) const;
  std::span<const std::unique_ptr<Component>> components() const { return components_; }

  Engine& engine() const { return engine_; }

  /// The one listener told of this object's moves (null: none). Once told, an object is told again
  /// only after its world position has been read since (a parent's further moves change nothing
  /// the listener has not yet to read).
  void setMoveListener(MoveListener* listener) { moveListener_ = listener; }
  /// For the physics backend: writes the world pose a step computed, without counting it as a
  /// write by code. A pose that is not finite is refused (false), as the setters above refuse one.
  [[nodiscard]] bool setWorldPoseFromPhysics(Vec3 position, Quat rotation);

  /// Says in the log, once for the object, that a non-finite `what` ("position", "velocity")
  /// was refused and the object kept what it had. Every transform setter above refuses an
  /// infinite or not-a-number value this way: a runaway value is an error in the log, never an
  /// object that silently vanishes into a trace of nulls.
  void refusedNonFinite(std::string_view what);

 private:
  friend class Engine;
  friend class Renderer;
  void markMoved();
  /// Drops the cached world placement of this object and everything under it.
  void invalidateWorld();
  void refreshActiveInHierarchy(bool parentActive);
  bool isAncestorOf(const SceneObject* other) const;

  // What a child's world position reads, side by side at the front so that it is one cache line:
  // the parent, whether the cached placement is stale, and the cached world position.
  SceneObject* parent_ = nullptr;
  mutable bool worldStale_ = true;
  mutable Vec3 worldPosition_{0.0f};

  Engine& engine_;
  std::string id_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;  // false until the engine has placed the object
  bool destroyPending_ = false;
  bool created_ = false;            // creation calls done
  bool inMovedList_ = false;
  bool saidNonFinite_ = false;
  std::uint16_t shownRenderers_ = 0;  // its renderers now shown, which hear of its moves

  Vec3 localPosition_{0.0f};
  Quat localRotation_ = identityRotation();
  Vec3 localScale_{1.0f};
  std::vector<SceneObject*> children_;
  // The world placement, computed on first use after a change. Invariant: an object whose
  // cache is stale has stale descendants too, so invalidation stops at a stale object.
  mutable Mat4 world_{1.0f};
  mutable Quat worldRotation_ = identityRotation();
  std::vector<std::unique_ptr<Component>> components_;
  MoveListener* moveListener_ = nullptr;
};

}  // namespace runner
