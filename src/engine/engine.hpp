#pragma once
/// The engine: owns the scene's objects and runs the frame. One per app run; it outlives every
/// scene it loads. Single-threaded.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/check.hpp"
#include "engine/component.hpp"
#include "engine/detail/walk_guard.hpp"
#include "engine/input.hpp"
#include "engine/log.hpp"
#include "engine/physics.hpp"
#include "engine/reflect.hpp"
#include "engine/result.hpp"
#include "engine/scene/blueprint.hpp"
#include "engine/sequence.hpp"
#include "engine/slots.hpp"
#include "engine/time.hpp"

namespace runner {

class KeyValueStore;
class AttributionService;
class AudioSink;
class Camera;
class Material;

/// A part of the engine with its own work at fixed points of the frame (the UI event system,
/// particles, animation). Registered by the engine's own modules.
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  /// Step 1: one pointer event, in the order the host reported them.
  virtual void routePointer(Engine&, const PointerEvent&) {}
  /// Step 8, before destroyed objects are removed: advance by the frame time.
  virtual void advance(Engine&, float /*deltaTime*/) {}
};

/// What the host, tests and traces can watch happen. Calls come on the engine's thread, from
/// inside the engine call that caused them (a frame, a scene load, createObject); the references
/// passed are valid during the call only.
class EngineObserver {
 public:
  virtual ~EngineObserver() = default;
  /// A new object, once its tree is built and its fields set, before its creation calls.
  virtual void objectCreated(const SceneObject&) {}
  /// An object leaving, in the end-of-frame sweep (or a scene's teardown), after its components'
  /// last calls and before its memory goes.
  virtual void objectDestroyed(const SceneObject&) {}
  /// A scene was built, before the objectCreated calls of its objects.
  virtual void sceneLoaded(const SceneBlueprint&) {}
  /// A one-shot sound, from inside the step that played it.
  virtual void soundPlayed(const SceneObject& /*source*/, const AudioClip&) {}
  /// A short vibration of the device for `seconds` (a hit, a landing), from inside the step that
  /// asked for it.
  virtual void vibrated(const SceneObject& /*source*/, float /*seconds*/) {}
};

/// Finds scene data by scene name.
class SceneSource {
 public:
  virtual ~SceneSource() = default;
  /// The scene of that name, or one clear line per problem.
  virtual Result<std::shared_ptr<const SceneBlueprint>> load(std::string_view name) = 0;
};

class Engine {
 public:
  explicit Engine(const TypeRegistry& types);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Set-up by the host --------------------------------------------------------------------------
  // None of the services below is owned by the engine: the host keeps each one alive for as long
  // as it is set, through the engine's destructor if it is still set then (the scene's teardown
  // takes bodies out of the physics world and gives behaviours their last calls). Null means
  // "none": the engine and the behaviours run on without it.

  /// The physics world. Bodies and colliders join it as they are shown and leave it as they are
  /// hidden, so it is set before any object exists (checked): a world swapped under live bodies
  /// would be told to remove bodies it never had, and the old one would keep them.
  void setPhysics(PhysicsBackend* physics) {
    RUNNER_CHECK(objects_.empty(), "the physics world is set before any object exists");
    physics_ = physics;
  }
  /// Where requested scene loads come from; read only at the end of a frame, so it may be
  /// replaced between frames (a reload does). The assets of every scene it gave must outlive the
  /// objects built from them: the scenes' asset references point into it.
  void setSceneSource(SceneSource* source) { sceneSource_ = source; }
  /// The saved key-value store. Behaviours look it up at each use and keep no pointer, so it may
  /// change between any two calls.
  void setStore(KeyValueStore* store) { store_ = store; }
  /// The install-attribution service. Looked up at each use, as the store is; the clients it
  /// hands out live as long as it does.
  void setAttribution(AttributionService* service) { attribution_ = service; }
  /// Adds a system the engine owns until it is destroyed (the built-in ones, see
  /// installBuiltinSystems). Between frames only, never from a system's own step: the frame
  /// walks the list.
  template <class T>
  void adoptSystem(std::unique_ptr<T> system) {
    adoptSystem(std::move(system), systemKind<T>());
  }
  /// The system adopted as a T, or null. The pointer lives as long as the engine. Told by the
  /// kind it was adopted as, not by a C++ runtime cast: components look their systems up as
  /// they are made, which a frame does when the game creates objects.
  template <class T>
  T* system() const {
    for (std::size_t i = 0; i < systems_.size(); ++i)
      if (systemKinds_[i] == systemKind<T>()) return static_cast<T*>(systems_[i]);
    return nullptr;
  }
  /// Adds an observer, called after those added before it. Not owned: it must be removed before
  /// it dies, or outlive the engine (whose destructor reports every object destroyed). An
  /// observer must not throw, and no observer is added or removed from inside an observer's
  /// call (checked: the engine is walking the list).
  void addObserver(EngineObserver* observer) {
    RUNNER_CHECK(notifying_ == 0, "observers are added outside an observer's call");
    observers_.push_back(observer);
  }
  /// Removes an observer (nothing if it was not added); from then on it is called no more.
  void removeObserver(EngineObserver* observer);

  // The frame ----------------------------------------------------------------------------------
  /// Runs one frame with the host's input, in the order of the frame (see engine.cpp).
  void runFrame(const FrameInput& input);

  // Scenes -------------------------------------------------------------------------------------
  /// Replaces the current scene by `scene` at once (the host's first load, tests).
  void loadSceneNow(std::shared_ptr<const SceneBlueprint> scene);
  /// Asks for the scene of that name to replace the current one at the end of this frame.
  void requestSceneLoad(std::string_view name);
  /// The name of the scene now running ("" before the first load).
  const std::string& activeSceneName() const { return activeSceneName_; }
  const SceneBlueprint* activeScene() const { return scene_.get(); }
  /// A number no other scene load of any engine in this process has had: caches keyed on it
  /// (a renderer's) know when the scene they looked at is gone, even if an allocation is reused.
  std::uint64_t sceneSerial() const { return sceneSerial_; }
  /// How the last scene load asked for (requestSceneLoad) went: ok, or the problems of the scene
  /// that could not be loaded, which then stays the one running.
  const Result<void>& sceneLoad() const { return sceneLoad_; }
  /// The name of the scene whose load failed, while sceneLoad() holds its problems ("").
  const std::string& unloadedScene() const { return unloadedScene_; }

  // Objects ------------------------------------------------------------------------------------
  /// A new empty object at the root of the scene (tests, hosts).
  SceneObject& createObject(std::string name);
  /// Adds a component of the given type to an object; its onCreate runs if the object is active.
  Component& addComponent(SceneObject& object, const TypeInfo& type);
  template <class T>
  T& addComponent(SceneObject& object) {
    return static_cast<T&>(addComponent(object, typeInfo<T>()));
  }
  /// Creates objects from a template (see Behaviour::instantiate).
  SceneObject& instantiate(const ObjectTemplate& tmpl, Vec3 position, Quat rotation,
                           SceneObject* parent);
  /// Marks an object (and its children) for destruction at the end of the frame, or once
  /// `delaySeconds` of game time have passed.
  void destroy(SceneObject* object, float delaySeconds = 0.0f);
  /// The object of that scene id or name (ids first), or null. For hosts and tests: a lookup.
  SceneObject* findObject(std::string_view idOrName) const;
  /// Every live object, in creation order.
  std::span<const std::unique_ptr<SceneObject>> objects() const { return objects_; }

  // Services -----------------------------------------------------------------------------------
  const Time& time() const { return time_; }
  const Input& input() const { return input_; }
  Log& log() { return log_; }
  PhysicsBackend* physics() const { return physics_; }
  KeyValueStore* store() const { return store_; }
  AttributionService* attribution() const { return attribution_; }
  const TypeRegistry& types() const { return types_; }
  /// The frame rate the real-time hosts pace their frames at (read between frames; a change after
  /// the first frame makes their clock a running sum). The headless host keeps its own frame time.
  void setTargetFrameRate(int fps) { time_.targetFrameRate = fps; }
  /// The sky material now installed (the scene's, or one set at run time).
  const Material* skyMaterial() const { return sky_; }
  /// Installs a sky until the next call or scene load (which installs the scene's). Not owned: it
  /// must live while installed; an asset of the running scene does. Any time in a frame: the
  /// host reads it when it draws.
  void setSkyMaterial(const Material* material) { sky_ = material; }
  /// The seed of the running scene, for deterministic effects.
  std::uint32_t sceneSeed() const { return scene_ ? scene_->settings.seed : 1u; }
  /// Hosts and components report a one-shot sound here, so observers (traces) see it.
  void reportSound(const SceneObject& source, const AudioClip& clip);
  /// Behaviours ask for a short vibration of the device here (hosts without one ignore it).
  void reportVibration(const SceneObject& source, float seconds);

  // Sequences and delayed calls (see Behaviour) --------------------------------------------------
  void startSequence(Behaviour& owner, Sequence sequence);
  void invoke(Behaviour& target, std::string_view method, float delaySeconds);
  /// Registers a wait of the sequence record that `h` belongs to.
  void waitSeconds(Sequence::Handle h, float seconds);
  void waitNextFrame(Sequence::Handle h);
  /// Runs `fn`, catching and logging a missing reference as an error of `who`. True if it ran
  /// to its end.
  template <class Fn>
  bool guarded(const Component& who, Fn&& fn) {
    try {
      fn();
      return true;
    } catch (const MissingReferenceError& e) {
      reportMissing(who, e);
      return false;
    }
  }
  void reportMissing(const Component& who, const MissingReferenceError& e);

  // Frame steps taken out and put back (see Behaviour::pauseUpdates) -------------------------------
  void setUpdating(Behaviour& behaviour, bool updating);
  /// True while the frame steps (step 5 of runFrame) run, in anything they call.
  bool inFrameSteps() const { return inFrameSteps_; }
  /// For a behaviour whose frame's work another does for it and that must act in its own step this
  /// once (something it depends on changed during the frame steps): while they run, its step runs
  /// at its place in creation order in this frame, paused or not, if that place is still to come,
  /// and true is returned. False, and nothing changes, when its place has passed (or it is the one
  /// running), outside the frame steps, or when it is hidden, not started or has no frame step.
  /// A paused behaviour stays paused from the next frame steps on.
  bool stepAtItsPlace(Behaviour& behaviour);

  /// Number of sequences now running, and of delayed calls waiting (tests, benchmarks).
  std::size_t liveSequenceCount() const;
  std::size_t pendingCallCount() const { return calls_.size(); }

 private:
  friend class SceneObject;
  struct Wait {
    SequenceRecord* record = nullptr;
    std::uint32_t generation = 0;
    bool byFrame = false;
    std::int64_t afterFrame = 0;  // byFrame: due in any frame later than this one
    double due = 0.0;             // otherwise: due once the frame's time reaches it
  };
  struct DelayedCall {
    Ref<Behaviour> target;
    const MethodInfo* method = nullptr;
    double due = 0.0;
  };
  struct DelayedDestroy {
    Ref<SceneObject> target;
    double due = 0.0;
  };

  // The steps of the frame.
  void readInput(const FrameInput& in);
  void advanceTime(const FrameInput& in);
  void startNewBehaviours();
  void runPhysics();
  void runUpdates();
  void runSequencesAndDelayedCalls();
  void runLateUpdates();
  void settle();
  void endFrame();

  /// Calls `fn` on each observer in the order they were added; meanwhile the list is fixed.
  template <class Fn>
  void notifyObservers(Fn&& fn) {
    const detail::WalkGuard walking(notifying_);
    for (EngineObserver* observer : observers_) fn(*observer);
  }

  void deliver(const PhysicsEvent& event);
  void resumeDueSequences();
  void resume(SequenceRecord* record);
  void endRecord(SequenceRecord* record);
  void freeRecord(SequenceRecord* record);
  void runDueCalls();
  void sweepDestroyed();
  void tearDownScene();
  void buildScene(const SceneBlueprint& scene);

  // Object life.
  void registerObject(SceneObject& object);
  void attachComponent(SceneObject& object, std::unique_ptr<Component> component,
                       const TypeInfo& type);
  void activate(SceneObject& object);  // called after an object tree is built
  void activeChanged(SceneObject& root);
  void applyActivation(SceneObject& object, bool active);
  void markDestroyed(SceneObject& object);
  void endSequencesOf(Behaviour& behaviour);
  void objectMoved(SceneObject& object);

  struct BuildContext;
  SceneObject& buildTree(const ObjectBlueprint& bp, SceneObject* parent, BuildContext& ctx);
  void applyFields(BuildContext& ctx);

  const TypeRegistry& types_;
  SlotTable slots_;
  Log log_;
  Time time_;
  Input input_;
  PhysicsBackend* physics_ = nullptr;
  SceneSource* sceneSource_ = nullptr;
  KeyValueStore* store_ = nullptr;
  AttributionService* attribution_ = nullptr;
  /// One address per system type: the kind a system is adopted and looked up as.
  template <class T>
  static const void* systemKind() {
    static const char kind = 0;
    return &kind;
  }
  void adoptSystem(std::unique_ptr<EngineSystem> system, const void* kind);

  std::vector<EngineSystem*> systems_;
  std::vector<const void*> systemKinds_;  // beside systems_: the kind each was adopted as
  std::vector<std::unique_ptr<EngineSystem>> ownedSystems_;
  std::vector<EngineObserver*> observers_;
  int notifying_ = 0;  // depth of observer calls under way (they may nest)

  std::vector<std::unique_ptr<SceneObject>> objects_;
  std::vector<Behaviour*> behaviours_;      // creation order; swept at the end of the frame
  std::vector<Behaviour*> updaters_;        // those with a frame step, creation order
  std::vector<Behaviour*> lateUpdaters_;    // those with a late step, creation order
  std::vector<Behaviour*> unstarted_;
  bool updatesChanged_ = false;             // a behaviour paused or resumed since the last steps
  bool inFrameSteps_ = false;
  std::size_t stepping_ = 0;                // while they run: the index in updaters_ being run
  std::size_t stepCount_ = 0;               // and how many of updaters_ this frame's steps run
  std::uint32_t nextOrder_ = 0;             // Behaviour::order_ of the next behaviour made
  std::vector<SceneObject*> doomed_;        // destroyed this frame, removed in step 8
  std::vector<DelayedDestroy> delayedDestroys_;
  std::vector<PhysicsEvent> physicsEvents_;
  std::vector<Ref<SceneObject>> moved_;     // written by code since the last physics step
  std::map<std::string, SceneObject*, std::less<>> sceneIds_;  // ids of the loaded scene
  double physicsAccumulator_ = 0.0;
  bool inPhysics_ = false;
  float frameDeltaTime_ = 0.0f;

  std::vector<std::unique_ptr<SequenceRecord[]>> recordChunks_;
  std::vector<SequenceRecord*> freeRecords_;
  std::vector<Wait> waits_;
  std::vector<Wait> walked_;  // the waits a sequences phase walks
  std::vector<DelayedCall> calls_;

  std::shared_ptr<const SceneBlueprint> scene_;
  std::string activeSceneName_;
  std::uint64_t sceneSerial_ = 0;
  std::string pendingScene_;
  Result<void> sceneLoad_;
  std::string unloadedScene_;
  const Material* sky_ = nullptr;
  std::uint64_t createdCount_ = 0;
};

}  // namespace runner
