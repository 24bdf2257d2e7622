#pragma once
/// The player character: its run, steering, contacts with the course, health and effects.
#include <cstdint>

#include "engine/animation.hpp"
#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"
#include "engine/reflect.hpp"
#include "engine/sequence.hpp"

namespace runner {

class GameManager;
class Slider;
class Text;
class Image;
class AudioSource;
class Animator;
class Rigidbody;
struct ObjectTemplate;
class AudioClip;

/// The behaviour on the player character's object (tag "Player", with a rigid body, a collider,
/// an animator and an audio source). Other behaviours read `start` and `isGround`; it writes the
/// stage manager's `stageCear` and `gameOver`. Fields keep the game's names letter for letter:
/// scenes, controls and delayed calls refer to them.
class PlayerScript : public Behaviour {
 public:
  /// The device's short vibrations (seconds), where it has them and the sound is on: a hit, a
  /// landing (with its sound), the goal.
  static constexpr float kHitVibration = 0.04f;
  static constexpr float kLandingVibration = 0.02f;
  static constexpr float kGoalVibration = 0.12f;

  // Operations reached by name (controls, delayed calls) and by other behaviours -------------

  /// Start control: starts the run if the character stands on the ground, else does nothing.
  void startMove();
  /// Pointer down on the steering surface: re-bases the drag at the pointer, steering on.
  void OnButtonDown();
  /// Pointer up from the steering surface: steering off.
  void OnButtonUp();
  /// Delayed call from the ground check: landing animation on, then LaidingEnd after 0 s.
  void LaidingStart();
  /// Delayed call from LaidingStart: landing animation off, ground animation on.
  void LaidingEnd();
  /// One hit: sound, damage × difficultLevel off the health, red flash. Refused after gameOver.
  void Damaged();
  /// Delayed call: reloads the active scene unless the stage manager's gameOver is set.
  void MIss();
  /// The same as MIss.
  void NextStage();
  /// Hits that explain the fall of playerHelth from `healthBefore`: each takes damage ×
  /// difficultLevel, so a drop of several such steps is as many hits, and a drop that no step
  /// explains (a hit that costs nothing cannot be told apart) is one. 0 when health has not fallen.
  std::int32_t hitsSince(float healthBefore) const;
  /// Fields, state and the methods reached by name (defined with the set-up).
  static void describe(Describe<PlayerScript>& d);

  // Fields set in the scene and read by other behaviours -------------------------------------

  /// The run is under way: set by startMove on the ground, cleared for good at the goal.
  bool start = false;
  /// The pointer is held on the steering surface (OnButtonDown / OnButtonUp).
  bool buttonDownFlag = false;
  /// In solid contact with a collider tagged "Ground".
  bool isGround = false;
  /// The landing animation was already requested for the current ground contact.
  bool laidingOn = false;
  /// A dash is running (from a "DashRing" until dashTimer passes dashTimerLimit).
  bool dashOn = false;
  /// Raised with dashOn by a dash ring; never cleared, not otherwise used.
  bool secondDashOn = false;
  /// Raised with dashOn by a dash ring; never cleared, not otherwise used.
  bool therdDashOn = false;
  /// dashOn as it stood at the end of the previous frame step (drives the aura).
  bool wasDash = false;
  /// The character is down after health reached 0 exactly; never cleared.
  bool MissCollision = false;
  /// The character reached the fall line; never cleared.
  bool fallMiss = false;
  /// The slow-down after an obstacle hit is running.
  bool leaningBack = false;
  /// Inside a "WallTriger" volume, climbing.
  bool climOn = false;
  /// Grounded state found by the previous ground check (the landing sound plays on its rise).
  bool wasGround = false;
  /// Length of the downward ground ray, world units.
  float groundCheckDistance = 0.1f;
  /// Forward advance per frame, world units (not scaled by frame time).
  float runSpeed = 0.0f;
  /// The speed runSpeed recovers to; the wind effect shows exactly while they are equal.
  float defaultRunSpeed = 0.8f;
  /// Value given to defaultRunSpeed while climbing.
  float climbSpeed = 0.0f;
  /// Sideways movement for a pointer travel of one full screen width.
  float slideSpeed = 0.0f;
  /// Magnitude of the downward force of a double tap in the air.
  float dropSpeed = 0.0f;
  /// Maximum health; the slider's maximum, read once at set-up.
  float playerMaxHelth = 100.0f;
  /// Current health; only ever falls.
  float playerHelth = 100.0f;
  /// Multiplier on damage for every hit.
  float difficultLevel = 0.0f;
  /// Health lost per hit before the multiplier.
  float damage = 10.0f;
  /// Extra forward advance per frame during a dash, as a multiple of runSpeed.
  float dashSpeed = 1.0f;
  /// Seconds the current dash has run.
  float dashTimer = 0.0f;
  /// Dash duration: it ends once dashTimer is strictly greater.
  float dashTimerLimit = 1.0f;
  /// World y at or below which the character is lost.
  float dethFallLine = 200.0f;
  /// Seconds inside the damage zone since its last hit (kept across visits).
  float damageZoneTimer = 0.0f;
  /// Not used.
  float slopeRaycastDistance = 1.5f;
  /// Not used.
  float rotationSmoothness = 10.0f;
  /// Not used.
  float currentSpeed = 0.0f;
  /// Seconds the current obstacle slow-down has run.
  float LeaningBackTimer = 0.0f;
  /// Slow-down duration: it ends once LeaningBackTimer is strictly greater.
  float LeaningBackTimerLimit = 1.0f;
  /// Not used (the slow-down factor is a fixed 0.8).
  float LeaningSpeed = 0.8f;
  /// Not used (the slope launch's upward speed is a fixed 15).
  float launchPower = 20.0f;
  /// Lower bound of the local x while steering by drag.
  float minX = -28.0f;
  /// Upper bound of the local x while steering by drag.
  float maxX = 28.0f;
  /// Seconds without ground before the air animation starts.
  float airDelay = 0.1f;
  /// Layers the ground ray can hit.
  LayerMask groundLayer;
  /// Health bar: maximum playerMaxHelth, value playerHelth.
  Ref<Slider> hpSlider;
  /// The start control, hidden when the run starts.
  Ref<SceneObject> startButton;
  /// The steering surface, shown when the run starts.
  Ref<SceneObject> slideButton;
  /// Life icons the scene fills; the player does not use them.
  Ref<SceneObject> playerLife_1;
  Ref<SceneObject> playerLife_2;
  Ref<SceneObject> playerLife_3;
  /// The stage manager, whose stageCear and gameOver the player reads and writes.
  Ref<GameManager> gameManager;
  /// The wind effect shown while running at the default speed.
  AssetRef<ObjectTemplate> speedUpWind;
  /// Template of the dash aura.
  AssetRef<ObjectTemplate> dashAuraPrefab;
  /// Effect created at every slope launch (not kept).
  AssetRef<ObjectTemplate> jumpEfect;
  /// Speed read-out: "Speed: " and a whole number.
  Ref<Text> speedMeterText;
  /// Played when the character touches ground again.
  AssetRef<AudioClip> landingSE;
  /// Played on every hit.
  AssetRef<AudioClip> damageSE;
  /// The goal whose x the character aligns to after the goal line.
  Ref<SceneObject> goal;
  /// Rate of the goal-line alignment, per second.
  float alignSpeed = 2.0f;

 protected:
  // Lifecycle entries, called by the engine ---------------------------------------------------

  /// Set-up before the first frame step: finds the components, makes the hidden dash aura.
  void onStart() override;
  /// The frame step: the parts below, in the order it calls them (frame_step.cpp).
  void onUpdate() override;
  /// "Ground" contact begins: isGround rises.
  void onContactBegin(const Contact& contact) override;
  /// "Ground" contact ends: isGround and laidingOn fall.
  void onContactEnd(const Contact& contact) override;
  /// Slope tops, dash rings, obstacles, the goal line and the goal.
  void onTriggerEnter(const Contact& contact) override;
  /// The damage zone and walls, once per physics step while inside.
  void onTriggerStay(const Contact& contact) override;
  /// Leaving a wall volume ends the climb.
  void onTriggerExit(const Contact& contact) override;
  /// The character is hidden: its ground contacts are forgotten (they begin again when shown).
  void onDisable() override;

 private:
  // The frame step's parts (frame_step.cpp; onUpdate holds their order) ---------------------

  /// Where the step began, for the "run" value of the last part.
  struct StepStart {
    Vec3 position{0.0f};          // the character's position as this step began
    Vec3 previousPosition{0.0f};  // … and as the previous one began
    float frameTime = 0.0f;
  };
  /// The damage flash fades toward transparent black.
  void fadeDamageFlash();
  /// Notes where this step begins (and the previous one began).
  StepStart rememberStepStart();
  /// The speed read-out, every updateInterval while the run is on.
  void updateSpeedReadout();
  /// The health bar shows playerHelth.
  void showHealth();
  /// The forward advance of runSpeed per frame while the run is on.
  void runForward();
  /// runSpeed recovers toward defaultRunSpeed at 0.5 per second.
  void recoverRunSpeed();
  /// The climb's animation, or the ground check with the air and landing animations and sound.
  void climbOrCheckGround();
  /// Sideways steering by the finger's drag, from the position `placed`.
  void steerByDrag(Vec3 placed);
  /// Two presses closer than doubleTapThreshold make a double tap.
  void watchForDoubleTap();
  /// The fall line ends the run once.
  void checkFallLine();
  /// Health of exactly 0 ends the run once.
  void checkZeroHealth();
  /// The dash's extra advance, and its end.
  void dashForward();
  /// The wind effect shown at exactly the default speed.
  void updateWindEffect();
  /// The slow-down after an obstacle hit, and its end.
  void slowDownAfterHit();
  /// After the goal line, the character eases toward the goal's x, from the position `placed`.
  void alignWithGoal(Vec3 placed);
  /// The dash aura shows while a dash runs.
  void followDashWithAura();
  /// The animator's "run" value.
  void setRunAnimation(const StepStart& step);

  // Helpers ------------------------------------------------------------------------------------

  /// Called by the frame step on a double tap: sideways move (unclamped), a push down in the air.
  void OnDoubleTap();
  /// Fall-down animation ("Miss").
  void Down();
  /// Reached only by name: one health off and the stage lost.
  void minusLife();
  /// Reached only by name: the stage lost.
  void FallnMiss();
  /// Shows the wind effect 3 units above the character (only while the run is under way).
  void ActivateWindEffect();
  /// Fades the wind effect's emission, then removes whatever effect is current a second later.
  Sequence DeactivateWindEffectSmoothly();
  /// One climb step: up by 30 × frame time.
  void ClimbWall();
  /// Throws the character up and forward from a slope top.
  void LaunchFromSlope();
  /// Clears isLaunching 0.01 s after a launch.
  Sequence ResetLaunchingFlag();

  // The behaviour's own state (of it, the scene sets DamageImg alone) ----------------------

  /// A slope launch happened less than 0.01 s ago; steering is off.
  bool isLaunching = false;
  /// The wind effect object exists (from ActivateWindEffect to the end of a fade run).
  bool isEffectActive = false;
  /// Seconds since the last speed read-out.
  float speedUpdateTimer = 0.0f;
  /// Period of the speed read-out, seconds.
  float updateInterval = 0.1f;
  /// The wind effect instance (a child of the character).
  Ref<SceneObject> currentEffect;
  /// The dash aura instance made at set-up (a child of the character).
  Ref<SceneObject> activeAura;
  /// The character's own audio source, found at set-up.
  Ref<AudioSource> audioSource;
  /// Game time of the last pointer press.
  float lastTapTime = 0.0f;
  /// Two presses closer than this (strictly) make a double tap.
  float doubleTapThreshold = 0.3f;
  /// Seconds in the air since the last solid ground contact.
  float airTimer = 0.0f;
  /// Solid contacts with "Ground" colliders now under way; isGround falls when the last ends.
  std::int32_t groundContacts = 0;
  /// Not used.
  Vec3 inputDelta{0.0f};
  /// Pointer position (screen pixels) at the last steering reference point; only x is used.
  Vec3 previousPos{0.0f};
  /// Pointer position read by the current steering or double-tap step.
  Vec3 currentPos{0.0f};
  /// The character's position at the start of the previous frame step ("run" value).
  Vec3 prevPosition{0.0f};
  /// The character's position at the last speed read-out.
  Vec3 speedGetPos{0.0f};
  /// The character's rigid body, found at set-up.
  Ref<Rigidbody> playerRb;
  /// The character's animator, found at set-up.
  Ref<Animator> animator;
  /// The red damage flash image; set in the scene.
  Ref<Image> DamageImg;
  /// Set by the "GoalLine" trigger, never cleared: the goal-line alignment runs.
  bool moveToGoalX = false;
  /// The animator's parameters, resolved once at set-up so that frames never look names up.
  struct AnimationParameters {
    AnimatorParam start, clim, firstAirJump, isGround, airDrop, landing, miss, goal, run;
  };
  AnimationParameters anim_;

 public:
  /// The names of those parameters, in that order: the character's Animator
  /// declares them, and a scene's animation table may test only these.
  static constexpr const char* kAnimatorParameters[] = {"Start",   "Clim", "FirstAirJump", "isGround", "AirDrop",
                                                        "Landing", "Miss", "Goal",         "run"};
};

}  // namespace runner
