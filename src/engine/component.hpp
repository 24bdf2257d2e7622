#pragma once
/// Components and behaviours: what sits on a scene object and what the engine calls.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/object.hpp"

namespace runner {

class Collider;
struct FieldInfo;
class Sequence;
struct ObjectTemplate;
struct Time;
class Input;
class Log;

/// The other side of a contact or trigger event, valid for the duration of the handler.
struct Contact {
  /// The other collider's scene object; null when it was destroyed (an ended contact).
  SceneObject* other = nullptr;
  /// The other collider; null likewise.
  Collider* otherCollider = nullptr;
  /// The other object's tag and layer as they were in the step (kept when it is gone).
  std::string_view tag;
  int layer = 0;
  bool compareTag(std::string_view t) const { return tag == t; }
};

/// Anything that sits on a scene object. Engine components (bodies, colliders, UI elements, …)
/// and game behaviours both derive from it.
class Component : public Trackable {
 public:
  ~Component() override = default;

  SceneObject& object() const { return *object_; }
  Engine& engine() const { return *engine_; }
  const TypeInfo& type() const { return *type_; }
  /// The first component of kind T on the same object, or null.
  template <class T>
  T* getComponent() const {
    return object_->getComponent<T>();
  }
  /// Values beyond the described fields that traces may watch (an animation parameter, a
  /// material property): writes `key`'s value as JSON into `out` and returns true if known.
  virtual bool watchValue(std::string_view /*key*/, std::string& /*out*/) const { return false; }
  /// Called after one of its described fields was written from outside the game's code, between
  /// frames (an inspector's edit), so that what the component keeps from its fields follows.
  virtual void fieldEdited(const FieldInfo& /*field*/) {}

 protected:
  friend class Engine;
  /// Once, when the object first becomes active after it was created or loaded, before any other
  /// call. Objects created by a behaviour get it inside the creating call.
  virtual void onCreate() {}
  /// Each time the object becomes active in the hierarchy (after onCreate the first time).
  virtual void onEnable() {}
  /// Each time the object stops being active in the hierarchy, and before destruction.
  virtual void onDisable() {}
  /// Once, when the object is removed at the end of a frame or with its scene.
  virtual void onDestroy() {}

 private:
  SceneObject* object_ = nullptr;
  Engine* engine_ = nullptr;
  const TypeInfo* type_ = nullptr;
};

/// A game behaviour. The engine calls its entry points at the moments of the frame (see
/// Engine::runFrame); none is called while the object is hidden. A MissingReferenceError thrown
/// by any of them ends that call only: the engine logs it and calls again next time.
class Behaviour : public Component {
 public:
  /// Once, before the first onUpdate: in the frame after the object was created (or the first
  /// frame of its scene).
  virtual void onStart() {}
  /// Once per frame, after physics, in creation order.
  virtual void onUpdate() { hasUpdate_ = false; }
  /// Once per frame, after the timed sequences and delayed calls.
  virtual void onLateUpdate() { hasLateUpdate_ = false; }
  /// A solid contact of one of the object's colliders with another began / ended. Called after a
  /// physics step; the frame time is then the fixed step.
  virtual void onContactBegin(const Contact&) {}
  virtual void onContactEnd(const Contact&) {}
  /// The object's collider entered, stayed in (once per physics step) or left a trigger volume,
  /// or (for a trigger object) another collider did so with it.
  virtual void onTriggerEnter(const Contact&) {}
  virtual void onTriggerStay(const Contact&) {}
  virtual void onTriggerExit(const Contact&) {}
  /// The app went to the background (true) or came back (false).
  virtual void onAppPause(bool /*paused*/) {}

  bool started() const { return started_; }

 protected:
  /// The frame's time facts; inside a contact handler deltaTime is the fixed step.
  const Time& time() const;
  /// The pointer and the screen.
  const Input& input() const;
  Log& log() const;
  /// Requests a call of this behaviour's method `method` (by its described name) after
  /// `delaySeconds` of game time (0 allowed). An unknown name logs an error.
  void invoke(std::string_view method, float delaySeconds);
  /// Starts a timed sequence owned by this behaviour: its first step runs now, inside this call.
  /// It ends by running out, or when this object is hidden or destroyed.
  void startSequence(Sequence sequence);
  /// Creates an object from a template at a world position and rotation, optionally under a
  /// parent (the placement stays the given world one). Its creation calls run before this returns.
  SceneObject& instantiate(const ObjectTemplate& tmpl, Vec3 position, Quat rotation,
                           SceneObject* parent = nullptr);
  /// A short vibration of the device for `seconds`, where it has one and the sound is on.
  void vibrate(float seconds);
  /// Marks an object for destruction at the end of this frame, or after `delaySeconds`.
  /// Destroying an object that is already gone does nothing.
  void destroy(SceneObject* target, float delaySeconds = 0.0f);
  /// Takes this behaviour out of the per-frame steps (onUpdate), for one whose step has nothing
  /// to do for a while; its other calls go on as before. Like resumeUpdates, it takes effect at
  /// the start of the next frame steps (step 5 of Engine::runFrame) not yet begun: asked for
  /// during them, in the next frame's.
  void pauseUpdates();
  /// Puts it back into the per-frame steps, in its place in creation order (see pauseUpdates).
  void resumeUpdates();

 private:
  friend class Engine;
  bool started_ = false;
  bool active_ = false;  // the object's activeInHierarchy, kept here for the frame loops
  // Cleared by the default onUpdate / onLateUpdate: the engine then stops calling them.
  bool hasUpdate_ = true;
  bool hasLateUpdate_ = true;
  bool wantsUpdates_ = true;  // paused (false) or resumed, as last asked
  int liveSequences_ = 0;
  std::uint32_t order_ = 0;  // its place in creation order among the engine's behaviours
};

}  // namespace runner
