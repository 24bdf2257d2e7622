#pragma once
/// The JSON-lines trace of a headless run: one line per frame with the frame number, time, the
/// watched values, log lines, sounds, objects created and destroyed, and scene loads. The same
/// scene, input and frame time give the same bytes.
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/result.hpp"
#include "engine/scene/blueprint.hpp"

namespace runner {

/// What to watch: "OBJECT.position", "OBJECT.active", "OBJECT.Component.field" (any described
/// field), or "OBJECT.Component.key" for a value the component offers (an animation parameter,
/// "material._Cutoff", …). OBJECT is an object id, or a name.
struct WatchPath {
  std::string text;
  std::string object;
  std::string component;  // "" for position / active
  std::string key;
  /// The parts of the text, or a reason when it has no object part.
  static Result<WatchPath> parse(const std::string& text);
};

/// Whether the watch can ever read something: its object is in the running scene or named in it or
/// in one of `scenes` (objects and templates, by id or name, and "ID#N" for the copies made of a
/// template at run time, ID any object of the template's tree), and its component part names a component
/// type with that described field or offered value. Fails if not, with one line naming the watch
/// and listing what exists.
Result<void> checkWatch(const WatchPath& watch, const Engine& engine, const TypeRegistry& types,
                        std::span<const SceneBlueprint* const> scenes);

/// The current value of a watch as JSON, or null when the object or value is not there now.
std::string readWatch(const Engine& engine, const WatchPath& watch);

/// Attached to an engine from its construction to its destruction: attached before the first scene
/// load, its first line holds that load (`sceneLoaded`, the objects `created`, the log lines).
class TraceWriter final : public EngineObserver, public LogSink {
 public:
  TraceWriter(Engine& engine, std::ostream& out, std::vector<WatchPath> watches = {});
  ~TraceWriter() override;
  /// The values traced from the next line on (watches are checked against the loaded scene, so
  /// a writer attached before the load is given them after it).
  void setWatches(std::vector<WatchPath> watches) { watches_ = std::move(watches); }
  /// Writes the line of the frame just run.
  void endFrame();

  void objectCreated(const SceneObject& o) override;
  void objectDestroyed(const SceneObject& o) override;
  void sceneLoaded(const SceneBlueprint& scene) override;
  void soundPlayed(const SceneObject& source, const AudioClip& clip) override;
  void write(const LogLine& line) override;

 private:
  Engine& engine_;
  std::ostream& out_;
  std::vector<WatchPath> watches_;
  std::string created_, destroyed_, log_, sounds_, scenes_;
  std::string line_;
};

}  // namespace runner
