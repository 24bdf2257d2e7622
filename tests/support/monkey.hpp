#pragma once
/// Seeded random input for long headless runs: presses, drags, double taps, flicks, pauses and
/// resumes, and the presses that take a lost or cleared stage back to its start. The same seed
/// shown the same situations gives the same events, frame for frame, on any machine (the
/// engine's generator, not a standard distribution, whose output differs between libraries).
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/input.hpp"
#include "engine/math.hpp"
#include "engine/random.hpp"

namespace runner {

class Engine;
class SceneObject;

/// What the monkey is told about the game before each frame (as it stands after the last one).
struct MonkeyView {
  enum class Situation : std::uint8_t { Playing, Lost, Cleared };
  Situation situation = Situation::Playing;
  /// Where a press reaches the start control, while it is shown.
  std::optional<Vec2> startControl;
  /// Where a press reaches the restart control, while it is shown.
  std::optional<Vec2> restartControl;
};

/// What the monkey asks of the host besides input.
enum class MonkeyRequest : std::uint8_t {
  None,
  /// Reload the stage through the start-up scene (the host asks the engine for the load).
  Reload,
};

/// How many gestures of each kind the monkey began.
struct MonkeyCounts {
  int taps = 0, drags = 0, doubleTaps = 0, flicks = 0, pauses = 0, startTaps = 0, idles = 0;
  int restartTaps = 0, reloads = 0;
};

/// A restless player: random gestures while the stage runs, the restart control a moment after a
/// loss, and a restart or a reload a few seconds after a clear.
class Monkey {
 public:
  /// `seed` fixes every choice; the screen size bounds the points pressed.
  Monkey(std::uint64_t seed, int screenWidth, int screenHeight);

  /// Adds this frame's events to `input` and says whether the host should reload the stage. Call
  /// once per frame, before the frame runs. A gesture once begun plays to its end (the pointer
  /// always comes up, a pause is always resumed) whatever happens in the game meanwhile.
  MonkeyRequest fill(const MonkeyView& view, FrameInput& input);

  /// The gestures begun so far.
  const MonkeyCounts& counts() const { return counts_; }

 private:
  enum class Action : std::uint8_t { Wait, Down, Move, Up, Pause, Resume, Reload };
  struct Step {
    Action action = Action::Wait;
    int delay = 0;  // frames after the step before it (0: the same frame)
    Vec2 at{0.0f};
  };
  static constexpr std::size_t kMaxSteps = 48;

  void plan(const MonkeyView& view);
  void planPlaying(const MonkeyView& view);
  void push(Action action, int delay, Vec2 at = Vec2(0.0f));
  Vec2 randomPoint();

  /// True with the given chance in percent.
  bool chance(int percent) { return random_.between(0, 99) < percent; }

  SplitMix64 random_;
  int width_, height_;
  std::array<Step, kMaxSteps> steps_{};
  std::size_t size_ = 0, next_ = 0;
  int wait_ = 0;
  bool waitedAfterEnd_ = false;  // the pause before a restart press or reload has been planned
  MonkeyCounts counts_;
};

/// The first object with a Button whose click calls a method named `method` (the stage's restart
/// control calls "ReStart"), shown or not; null when the scene has none. A lookup over every
/// object: for hosts and tests, once per scene.
SceneObject* findControlCalling(const Engine& engine, std::string_view method);

/// The centre of the control's rectangle on screen, when the control is shown and a press there
/// reaches it (nothing on top); nullopt otherwise.
std::optional<Vec2> pressPointOf(const Engine& engine, const SceneObject& control);

}  // namespace runner
