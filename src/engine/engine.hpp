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

#include "engine/component.hpp"
#include "engine/input.hpp"
#include "engine/log.hpp"
#include "engine/physics.hpp"
#include "engine/reflect.hpp"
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

/// What the host, tests and traces can watch happen.
class EngineObserver {
 public:
  virtual ~EngineObserver() = default;
  virtual void objectCreated(const SceneObject&) {}
  virtual void objectDestroyed(const SceneObject&) {}
  virtual void sceneLoaded(const SceneBlueprint&) {}
  virtual void soundPlayed(const SceneObject& /*source*/, const AudioClip&) {}
};

/// Finds scene data by scene name.
class SceneSource {
 public:
  virtual ~SceneSource() = default;
  /// The scene of that name, or null with one clear line per problem added to `errors`.
  virtual std::shared_ptr<const SceneBlueprint> load(std::string_view name,
                                                     std::vector<std::string>& errors) = 0;
};

class Engine {
 public:
  explicit Engine(const TypeRegistry& types);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Set-up by the host --------------------------------------------------------------------------
  void setPhysics(PhysicsBackend* physics) { physics_ = physics; }
  void setSceneSource(SceneSource* source) { sceneSource_ = source; }
  void setStore(KeyValueStore* store) { store_ = store; }
  void setAttribution(AttributionService* service) { attribution_ = service; }
  /// Adds a system the engine owns (the built-in ones, see installBuiltinSystems).
  void adoptSystem(std::unique_ptr<EngineSystem> system);
  /// The first system of kind T, or null.
  template <class T>
  T* system() const {
    for (EngineSystem* s : systems_)
      if (auto* t = dynamic_cast<T*>(s)) return t;
    return nullptr;
  }
  void addObserver(EngineObserver* observer) { observers_.push_back(observer); }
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
  /// The problems of the last scene load that failed (empty when it succeeded).
  const std::vector<std::string>& sceneLoadErrors() const { return sceneLoadErrors_; }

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
  void setTargetFrameRate(int fps) { time_.targetFrameRate = fps; }
  /// The sky material now installed (the scene's, or one set at run time).
  const Material* skyMaterial() const { return sky_; }
  void setSkyMaterial(const Material* material) { sky_ = material; }
  /// The seed of the running scene, for deterministic effects.
  std::uint32_t sceneSeed() const { return scene_ ? scene_->settings.seed : 1u; }
  /// Hosts and components report a one-shot sound here, so observers (traces) see it.
  void reportSound(const SceneObject& source, const AudioClip& clip);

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
  void endFrame();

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
  std::vector<EngineSystem*> systems_;
  std::vector<std::unique_ptr<EngineSystem>> ownedSystems_;
  std::vector<EngineObserver*> observers_;

  std::vector<std::unique_ptr<SceneObject>> objects_;
  std::vector<Behaviour*> behaviours_;      // creation order; swept at the end of the frame
  std::vector<Behaviour*> updaters_;        // those with a frame step, creation order
  std::vector<Behaviour*> lateUpdaters_;    // those with a late step, creation order
  std::vector<Behaviour*> unstarted_;
  bool updatesChanged_ = false;             // a behaviour paused or resumed since the last steps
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
  std::vector<std::string> sceneLoadErrors_;
  const Material* sky_ = nullptr;
  std::uint64_t createdCount_ = 0;
  bool pointerHeld_ = false;
};

}  // namespace runner
