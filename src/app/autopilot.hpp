#pragma once
/// A player made of code: it plays the stage through the pointer only, from what is on the
/// screen, and records what it did as an input script that `runner sim --input` replays.
#include <cstdint>
#include <vector>

#include "backends/headless/input_script.hpp"
#include "engine/input.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"

namespace runner {

class Engine;
class HeadlessHost;
class PlayerScript;
class SceneObject;

/// Plays a stage scene as a person would: it presses the start control, holds a finger on the
/// steering surface and drags it to keep the character over the ground ahead (and off the
/// obstacles), and double-taps to come down out of a high flight. It reads the scene (object
/// positions, tags, collider boxes, UI rectangles, the health bar and the speed label) and never
/// writes game state: all it does is add pointer events to the frame's input.
///
/// The drag scale is found by watching the character: the pointer travel of each frame is the
/// remaining sideways error divided by the scale seen so far, so the steering needs no tuning
/// value from the scene. Scene changes (the start-up scene handing over to the stage) are
/// followed: the pilot waits until a start control is on screen.
class Autopilot {
 public:
  /// What a person can tell from the screen about the run.
  enum class Outcome : std::uint8_t { None, GoalReached, Lost };

  /// How the pilot plays; the defaults clear the shipped stage.
  struct Settings {
    /// Seconds the pilot looks at a newly shown start control before pressing it.
    float settleSeconds = 0.5f;
    /// How far ahead of the character (world units along the course) it looks for ground.
    float lookAhead = 24.0f;
    /// How far ahead it keeps clear of obstacles' lanes before crossing them.
    float obstacleLookAhead = 14.0f;
    /// Half the character's width plus a safety margin, kept from ground edges.
    float edgeMargin = 1.0f;
    /// Half the character's width plus a margin, kept from obstacles' sides.
    float obstacleMargin = 0.75f;
    /// Height over the ground beneath at which a flight is cut short with a double tap.
    float dropHeight = 4.0f;
    /// Distance before a wall within which the character is taken to be climbing it.
    float wallReach = 6.0f;
    /// Screen height fraction at which the steering finger rests.
    float fingerHeight = 0.3f;
    /// The largest pointer travel in one frame, pixels (a quick swipe).
    float maxDragPixels = 36.0f;
    /// Fraction of the sideways error corrected each frame.
    float steerGain = 0.6f;
    /// First guess of the drag scale, world units per pixel (deliberately not the scene's).
    float initialScale = 1.0f / 40.0f;
    /// Game seconds a second press must keep from the first one to not count as a double tap.
    float tapSpacing = 0.4f;
  };

  /// A pilot for the scenes `engine` runs.
  explicit Autopilot(Engine& engine);
  Autopilot(Engine& engine, Settings settings);

  /// Makes the pilot play every frame `host` runs from now on (through its before-frame hook);
  /// the pilot must outlive those frames, or be detached with host.setBeforeFrame({}).
  void attach(HeadlessHost& host);
  /// Looks at the scene as the last frame left it and adds the next frame's pointer events to
  /// `input`. Call once per frame, before the frame runs, in frame order.
  void drive(FrameInput& input);

  /// Everything the pilot did, by frame: replayed with the same scene and frame time it gives
  /// the same run.
  const InputScript& recording() const { return recording_; }
  /// The outcome shown on screen (goal text, or the restart control), once it is there.
  Outcome outcome() const { return outcome_; }
  /// The pilot is done: an outcome is shown and the finger is off the screen.
  bool finished() const { return outcome_ != Outcome::None && !holding_; }
  /// Double taps made so far.
  int doubleTaps() const { return doubleTaps_; }
  /// The drag scale the pilot has come to, world units per pixel.
  float learntScale() const { return scale_; }

 private:
  /// A box of the course as a person sees it, on the world's axes.
  struct Box {
    Ref<SceneObject> object;
    Vec3 min{0.0f};
    Vec3 max{0.0f};
  };
  enum class Phase : std::uint8_t { WaitForStart, Starting, Running, Done };

  /// Finds the start control, the steering surface, the character and the course's pieces in
  /// the scene now running; false while there is no stage on screen.
  bool findStage();
  void forgetStage();
  void press(FrameInput& input, Vec2 at);
  void move(FrameInput& input, Vec2 to);
  void release(FrameInput& input);
  /// The x the character should be at now, from the ground and obstacles ahead.
  float targetX(Vec3 at) const;
  /// The course piece under (x, z), or null.
  const Box* groundUnder(float x, float z) const;
  /// Runs the double tap once a flight is high enough; true while it is under way this frame.
  bool dropOutOfFlight(FrameInput& input, Vec3 at);
  void steer(FrameInput& input, Vec3 at);
  double nextFrameTime(const FrameInput& input) const;

  Engine& engine_;
  Settings settings_;
  InputScript recording_;
  Phase phase_ = Phase::WaitForStart;
  Outcome outcome_ = Outcome::None;

  // The stage as found on screen.
  Ref<SceneObject> startControl_;
  Ref<SceneObject> restartControl_;
  Ref<SceneObject> steeringSurface_;
  Ref<SceneObject> character_;
  Ref<SceneObject> goalText_;
  std::vector<Box> ground_;
  std::vector<Box> walls_;
  std::vector<Box> obstacles_;

  // The finger.
  bool holding_ = false;
  Vec2 pointer_{0.0f};
  double lastPressTime_ = -1.0e9;
  std::int64_t frame_ = 0;
  std::int64_t startShownFrame_ = -1;

  // Steering feedback.
  float scale_ = 0.0f;
  float lastX_ = 0.0f;
  float lastDrag_ = 0.0f;

  // The double tap: 0 idle, then the steps up, down, up, down over four frames.
  int dropStep_ = 0;
  Vec2 tapAt_{0.0f};
  bool droppedThisFlight_ = false;
  int doubleTaps_ = 0;
};

}  // namespace runner
