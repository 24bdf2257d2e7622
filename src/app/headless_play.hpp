#pragma once
/// Playing the stage with no display: the autopilot at the pointer, a progress line per second
/// of game time and a summary of the run.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/ref.hpp"
#include "engine/result.hpp"

namespace runner {

class Autopilot;
class Engine;
class HostCore;
class PlayerScript;
class GameManager;
class Text;
struct HostOptions;
class TypeRegistry;

/// What a run of the stage came to.
struct StageReport {
  enum class Outcome : std::uint8_t { Unfinished, GoalReached, Lost };
  Outcome outcome = Outcome::Unfinished;
  /// Lost by dropping to the fall line (else, when lost, by health).
  bool fell = false;
  /// The run began (the start control took).
  bool started = false;
  /// Game seconds from the start of the run to the outcome (or to the last frame).
  double runSeconds = 0.0;
  /// Health left, and the health the character started with.
  float health = 0.0f;
  float maxHealth = 0.0f;
  /// Hits taken (obstacles and the damage zone).
  int hits = 0;
  /// Distance covered along the course from the start, and the course's length to the goal.
  float distance = 0.0f;
  float courseLength = 0.0f;
  /// Frames run in all, and the frame in which the outcome happened (-1: none).
  std::int64_t frames = 0;
  std::int64_t outcomeFrame = -1;
  /// The scene the game asked for and could not load, which ended the run ("" for none), and
  /// the loader's lines saying why.
  std::string unloadedScene;
  std::vector<std::string> loadErrors;
};

/// Watches a stage run frame by frame from outside the game: where the character is, its speed
/// read-out and health, the outcome flags. Follows scene changes (it finds the character again).
class StageWatch {
 public:
  explicit StageWatch(Engine& engine) : engine_(engine) {}
  /// Reads the frame just run.
  void afterFrame();
  /// The report so far.
  const StageReport& report() const { return report_; }
  /// The speed read-out as shown ("" before there is one).
  const std::string& speedShown() const;
  /// The name of the scene now running.
  const std::string& sceneName() const;
  /// One progress line: time, scene, distance, speed, health.
  std::string progressLine() const;
  /// The summary, one fact a line.
  std::string summary() const;

 private:
  bool find();
  Engine& engine_;
  Ref<PlayerScript> player_;
  Ref<GameManager> stage_;
  StageReport report_;
  float startZ_ = 0.0f;
  float lastZ_ = 0.0f;
  float goalZ_ = 0.0f;
  float lastHealth_ = 0.0f;
  double startTime_ = 0.0;
};

/// What a headless play does.
struct HeadlessPlayOptions {
  /// Scene to open (by name or file).
  std::string scene = "Startup";
  /// The most frames to run.
  std::int64_t maxFrames = 60 * 180;
  /// Where progress lines and the summary go (null: nowhere).
  std::FILE* out = nullptr;
};

/// Opens the scene in `host` and plays it with `pilot` (attached here) until the pilot is done,
/// maxFrames have run or the game asked for a scene that could not be loaded (the report names
/// it), and reports the run; or says why the first scene cannot be loaded.
Result<StageReport> playStage(HostCore& host, Autopilot& pilot, const HeadlessPlayOptions& options);

/// The `runner` command with no display: plays the start-up scene with the autopilot, printing
/// progress and the summary to `out`. Returns the exit status (0 once a run was played to its
/// outcome, 1 when the scene could not be played or the game logged an error, 3 when the game
/// asked for a scene that could not be loaded).
/// Pending attribution events then go to the host's endpoint (HostOptions, else the start scene's).
int playHeadless(const TypeRegistry& types, const HostOptions& hostOptions, std::FILE* out);

}  // namespace runner
