#pragma once
/// The host core: the engine wired to physics, storage, attribution and input, run at a fixed frame
/// time. Headless runs (tests, replays, `runner sim`) drive it directly; the window and the browser
/// page drive one too, fed by their own platform.
/// Deterministic: the same scene, input and frame time give the same run, bit for bit.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/result.hpp"
#include "engine/scene/loader.hpp"
#include "host/core/input_script.hpp"

namespace runner {

class KeyValueStore;
class OutboxAttributionService;

struct HostOptions {
  std::filesystem::path assets = "assets";
  /// Where the key-value store and the outbox live; "" keeps the store in memory only.
  std::filesystem::path dataFolder;
  float frameTime = 1.0f / 60.0f;
  int screenWidth = 540;
  int screenHeight = 960;
  bool physics = true;
  /// Where the attribution events go after a run (`--attribution-endpoint`); "" for the endpoint
  /// in the settings of the first scene loaded.
  std::string attributionEndpoint;
  /// The proxy an https endpoint is reached through (`--attribution-proxy`); "" for none.
  std::string attributionProxy;
};

class HostCore {
 public:
  explicit HostCore(const TypeRegistry& types, HostOptions options = {});
  ~HostCore();

  Engine& engine() { return *engine_; }
  SceneLoader& loader() { return *loader_; }
  /// The latest log lines (up to kKeptLogLines; counts per level cover the whole run), for tests
  /// and summaries.
  MemoryLogSink& logLines() { return memoryLog_; }
  static constexpr std::size_t kKeptLogLines = 20000;
  const HostOptions& options() const { return options_; }
  /// The outbox of the attribution events this host's engine records; lives as long as the host.
  OutboxAttributionService& attributionOutbox() { return *attribution_; }

  /// Loads a scene by name (from the scenes folder) or by file path, or says what is wrong with it.
  Result<void> loadScene(const std::string& nameOrFile);
  /// Reads the active scene's file again, with every asset it names read anew, and when it has
  /// no problem replaces the running scene by it (later loads by name read the new files too);
  /// otherwise says what is wrong, the running scene left as it is.
  Result<void> reloadActiveScene();
  /// Loads scene text directly (tests).
  Result<void> loadSceneText(const std::string& text, const std::string& displayName = "test.json");

  /// Where the attribution events go: the options' endpoint, else the one in the settings of
  /// the first scene loaded ("" for none, or before a scene is loaded).
  const std::string& attributionEndpoint() const {
    return options_.attributionEndpoint.empty() ? attributionEndpoint_ : options_.attributionEndpoint;
  }

  /// Runs one frame with `input`, then the after-frame call; returns the frame's number. The one
  /// way a frame runs: the loops below, a real-time loop and tests that build each frame's input
  /// all come here.
  std::int64_t runFrame(const FrameInput& input);
  /// The input of the next frame before any event: the host's frame time, at the fixed rate, and
  /// its screen size.
  FrameInput frameInput() const;

  /// Runs the next frame with its input from the host's source; returns its number.
  std::int64_t runFrame();
  /// Runs `count` frames, as runFrame() does.
  void run(std::int64_t count);
  /// Where runFrame() and run() take each frame's input from: `source` (an autopilot), which must
  /// outlive the frames it fills; null for the host's input script.
  void setSource(FrameSource* source) { source_ = source; }
  /// The host's input script: an input file's events for the frames to come, and the events
  /// queued below. The source of frames while no other is set.
  InputScript& script() { return script_; }
  /// Queues a pointer event in the script for the next frame (tests).
  void pointerDown(Vec2 p) { queue(ScriptEvent::Kind::Down, p, true); }
  void pointerMove(Vec2 p) { queue(ScriptEvent::Kind::Move, p, true); }
  void pointerUp() { queue(ScriptEvent::Kind::Up, {}, false); }
  /// Called after every frame (traces, watches).
  void setAfterFrame(std::function<void()> fn) { afterFrame_ = std::move(fn); }

 private:
  void queue(ScriptEvent::Kind kind, Vec2 position, bool hasPosition);
  void rememberFirst(const SceneBlueprint& scene);
  /// Runs a scene just read (the first one's settings remembered), or passes on why it was not.
  Result<void> start(Result<std::shared_ptr<SceneBlueprint>> scene);

  HostOptions options_;
  std::unique_ptr<SceneLoader> loader_;
  // Loaders replaced by a reload: the assets they hold stay alive for whatever still points at
  // them (a sound playing on, a renderer's cache).
  std::vector<std::unique_ptr<SceneLoader>> retiredLoaders_;
  std::unique_ptr<PhysicsBackend> physics_;
  std::unique_ptr<KeyValueStore> store_;
  std::unique_ptr<OutboxAttributionService> attribution_;
  MemoryLogSink memoryLog_{kKeptLogLines};
  InputScript script_;
  FrameSource* source_ = nullptr;
  std::function<void()> afterFrame_;
  std::string attributionEndpoint_;
  bool loadedAScene_ = false;
  // Declared last and ended first, by the destructor: see there.
  std::unique_ptr<Engine> engine_;
};

/// Loads the scene as HostCore::loadScene does; a failure is the line "scene \"NAME\" could not be
/// loaded" and then the problems, one per line.
Result<void> loadSceneOrSayWhy(HostCore& host, const std::string& scene);

}  // namespace runner
