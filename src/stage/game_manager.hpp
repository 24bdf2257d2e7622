#pragma once
/// The stage manager: holds the outcome of the run and stages the ending of a cleared stage.
#include <cstdint>

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"
#include "engine/reflect.hpp"
#include "engine/sequence.hpp"
#include "stage/goal_camera_controller_script.hpp"

namespace runner {

struct ObjectTemplate;
class Material;

/// One per stage scene. The player raises `stageCear` and `gameOver` (never lowered); every frame
/// the manager turns them into the state of the scene, and it writes the "FPS: " line.
class GameManager : public Behaviour {
 public:
  /// The character reached the goal. Written by the player only, only ever to true.
  bool stageCear = false;
  /// The run is lost. Written by the player only, only ever to true.
  bool gameOver = false;

 private:
  /// The celebration has been started; set by OnGoal, never lowered.
  bool hasPlayedEffect = false;

 public:
  /// Number of the stage (scene data); nothing reads it.
  std::int32_t stageNum = 0;
  /// The restart control: hidden at start, shown in every frame while `gameOver` is true.
  Ref<SceneObject> ReStartButton;
  /// The course's ground group, hidden in every frame of a cleared stage.
  Ref<SceneObject> GroundBundle;
  /// The goal scaffold, shown in every frame of a cleared stage.
  Ref<SceneObject> GoalAsiba;
  /// The goal text, shown by GoalTextActive.
  Ref<SceneObject> GoalText;
  /// The chasing damage zone, hidden in every frame of a cleared stage.
  Ref<SceneObject> DamageZone;
  /// The goal camera whose `moveToGoalView` the frame step raises on a clear.
  Ref<runner::GoalCameraControllerScript> GoalCameraControllerScript;

 private:
  /// Template of the celebration effect; two objects are made from it.
  AssetRef<ObjectTemplate> crackerEffectPrefab;
  /// The character beside which the celebration effects stand.
  Ref<SceneObject> playerTransform;
  /// Distance of each effect from the character along its own right direction.
  float offsetX = 1.5f;
  /// Seconds from the creation of the effects to their destruction.
  float effectDuration = 2.0f;

 public:
  /// The sky installed in every frame of a cleared stage (handed to the engine untested).
  AssetRef<Material> GoalSkyboxMaterial;

  /// Empties the persistent key-value store, then reloads the active scene by its name.
  void ReStart();
  /// Shows `GoalText`; requested by name, 1 s after each cleared frame.
  void GoalTextActive();
  /// Starts the celebration the first time only.
  void OnGoal();
  /// Loads "ModeleScene" in place of the current scene.
  void SceneChenge1();
  /// Loads "Proposal3" in place of the current scene.
  void SceneChenge2();

  static void describe(Describe<GameManager>& d) {
    d.type("GameManager");
    d.field<&GameManager::stageCear>("stageCear");
    d.field<&GameManager::gameOver>("gameOver");
    d.state<&GameManager::hasPlayedEffect>("hasPlayedEffect");
    d.field<&GameManager::stageNum>("stageNum");
    d.field<&GameManager::ReStartButton>("ReStartButton");
    d.field<&GameManager::GroundBundle>("GroundBundle");
    d.field<&GameManager::GoalAsiba>("GoalAsiba");
    d.field<&GameManager::GoalText>("GoalText");
    d.field<&GameManager::DamageZone>("DamageZone");
    d.field<&GameManager::GoalCameraControllerScript>("GoalCameraControllerScript");
    d.field<&GameManager::crackerEffectPrefab>("crackerEffectPrefab");
    d.field<&GameManager::playerTransform>("playerTransform");
    d.field<&GameManager::offsetX>("offsetX");
    d.field<&GameManager::effectDuration>("effectDuration");
    d.field<&GameManager::GoalSkyboxMaterial>("GoalSkyboxMaterial");
    d.method<&GameManager::ReStart>("ReStart");
    d.method<&GameManager::GoalTextActive>("GoalTextActive");
    d.method<&GameManager::OnGoal>("OnGoal");
    d.method<&GameManager::SceneChenge1>("SceneChenge1");
    d.method<&GameManager::SceneChenge2>("SceneChenge2");
  }

 protected:
  /// Sets the target frame rate to 60.
  void onCreate() override;

 public:
  /// Hides `ReStartButton`.
  void onStart() override;
  /// Loss and clear reactions, then the "FPS: " line.
  void onUpdate() override;

 private:
  /// The celebration: two effects beside the character, destroyed `effectDuration` s later.
  Sequence PlayCrackerEffect();
};

}  // namespace runner
