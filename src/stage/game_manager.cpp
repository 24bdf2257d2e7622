#include "stage/game_manager.hpp"

#include "engine/charconv.hpp"
#include "engine/engine.hpp"
#include "engine/object.hpp"
#include "engine/store/key_value_store.hpp"
#include "engine/time.hpp"

namespace runner {

void GameManager::onCreate() { engine().setTargetFrameRate(60); }

void GameManager::onStart() { ReStartButton->setActive(false); }

void GameManager::onUpdate() {
  // Both reactions repeat in every frame their flag is up; only the celebration is guarded.
  if (gameOver) ReStartButton->setActive(true);
  if (stageCear) {
    OnGoal();
    GroundBundle->setActive(false);
    GoalAsiba->setActive(true);
    GoalCameraControllerScript->moveToGoalView = true;
    engine().setSkyMaterial(GoalSkyboxMaterial.get());
    // Requested anew each cleared frame; the first one shows the text, the later ones find it
    // shown already.
    invoke("GoalTextActive", 1.0f);
    DamageZone->setActive(false);
  }
  // The average rate since the app started, not the last frame's: neither count restarts with a
  // scene load. A failed clear branch above skips this line for that frame.
  const float fps = static_cast<float>(time().frameCount) / time().time;
  char line[48] = "FPS: ";
  constexpr std::size_t kPrefix = 5;
  const auto written = toCharsGeneral(line + kPrefix, line + sizeof line, static_cast<double>(fps), 7);
  log().info(std::string_view(line, static_cast<std::size_t>(written.ptr - line)));
}

void GameManager::ReStart() {
  if (KeyValueStore* store = engine().store()) {
    if (auto emptied = store->deleteAll(); !emptied) log().warning(emptied.message());
  }
  engine().requestSceneLoad(engine().activeSceneName());
}

void GameManager::GoalTextActive() { GoalText->setActive(true); }

void GameManager::OnGoal() {
  if (hasPlayedEffect) return;
  // Raised before the start, so a celebration that fails is not tried again.
  hasPlayedEffect = true;
  startSequence(PlayCrackerEffect());
}

void GameManager::SceneChenge1() { engine().requestSceneLoad("ModeleScene"); }

void GameManager::SceneChenge2() { engine().requestSceneLoad("Proposal3"); }

Sequence GameManager::PlayCrackerEffect() {
  const SceneObject& character = *playerTransform;
  const Vec3 p = character.position();
  const Vec3 r = character.right();
  const ObjectTemplate& effect = *crackerEffectPrefab;
  // The effects stand where they were made, world-aligned, and do not follow the character.
  Ref<SceneObject> rightEffect = &instantiate(effect, p + r * offsetX, identityRotation());
  Ref<SceneObject> leftEffect = &instantiate(effect, p - r * offsetX, identityRotation());
  co_await WaitSeconds(effectDuration);
  // An effect that removed itself meanwhile reads as missing; destroying null does nothing.
  destroy(rightEffect.get());
  destroy(leftEffect.get());
}

}  // namespace runner
