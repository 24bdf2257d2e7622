#pragma once
/// A player made of code: it plays the stage through the pointer only, from what is on the
/// screen, and records what it did as an input script that `runner sim --input` replays.
#include <cstdint>
#include <vector>

#include "app/balance/random.hpp"
#include "engine/input.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"
#include "host/core/input_script.hpp"

namespace runner {

class Engine;
class HostCore;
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
///
/// A Skill makes it play as a less than perfect person: it sees what lies ahead late, aims a
/// little off the line it means, and now and then taps twice too slowly for a double tap. The
/// default skill is perfect: the pilot then plays exactly as without one.
class Autopilot : public FrameSource {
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

  /// How well the pilot plays. Every imperfection is drawn from its own seeded stream, so a
  /// skill and seed give the same run every time.
  struct Skill {
    /// Seconds between the character reaching a place and the pilot steering or tapping on what
    /// it saw there: it judges the course from where the character was that long ago (its hand
    /// still knows where it has put the character).
    float reactionSeconds = 0.0f;
    /// World units: the line the pilot aims at wanders about the one it means with this standard
    /// deviation, changing over about half a second.
    float steerNoise = 0.0f;
    /// Share of double taps whose second tap comes too late to count (the game sees two presses).
    float missedDoubleTaps = 0.0f;
    /// Seed of the wandering aim and of which double taps are missed.
    std::uint64_t seed = 0;
  };

  /// A pilot for the scenes `engine` runs.
  explicit Autopilot(Engine& engine);
  Autopilot(Engine& engine, Settings settings);
  Autopilot(Engine& engine, Settings settings, Skill skill);

  /// Makes the pilot the source of every frame `host` runs from its loop from now on; the pilot
  /// must outlive those frames, or be detached with host.setSource(nullptr).
  void attach(HostCore& host);
  /// Looks at the scene as the last frame left it and adds the next frame's pointer events to
  /// `input`. Call once per frame, before the frame runs, in frame order.
  void drive(FrameInput& input);
  /// drive(), as the host's source of frames.
  void fill(std::int64_t /*frame*/, FrameInput& input) override { drive(input); }

  /// Everything the pilot did, by frame: replayed with the same scene and frame time it gives
  /// the same run.
  const InputScript& recording() const { return recording_; }
  /// The outcome shown on screen (goal text, or the restart control), once it is there.
  Outcome outcome() const { return outcome_; }
  /// The pilot is done: an outcome is shown and the finger is off the screen.
  bool finished() const { return outcome_ != Outcome::None && !holding_; }
  /// Double taps made so far (counting the missed ones).
  int doubleTaps() const { return doubleTaps_; }
  /// Double taps whose second tap came too late (from the skill).
  int missedDoubleTaps() const { return missedTaps_; }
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
  /// The double tap, one step a frame: lift the steering finger, then down, up, down (the finger
  /// stays to steer).
  enum class DoubleTap : std::uint8_t { Idle, LiftFinger, FirstPress, FirstRelease, SecondPress };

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
  void steer(FrameInput& input, Vec3 at, Vec3 seen);
  /// Where the pilot sees the character, `reactionSeconds` ago (`at` itself with no delay).
  Vec3 sight(Vec3 at, float dt);
  /// The wandering aim's offset for this frame (0 with no steering noise).
  float aimOffset(float dt);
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

  // The double tap.
  DoubleTap doubleTap_ = DoubleTap::Idle;
  Vec2 tapAt_{0.0f};
  bool droppedThisFlight_ = false;
  int doubleTaps_ = 0;

  // The skill: a ring of the character's positions for the reaction delay, the aim's wander,
  // and whether the double tap under way will be too slow.
  Skill skill_;
  Random random_;
  std::vector<Vec3> sightRing_;
  std::int64_t runningFrames_ = 0;
  float aimOffset_ = 0.0f;
  bool slowSecondTap_ = false;
  int missedTaps_ = 0;
};

}  // namespace runner
