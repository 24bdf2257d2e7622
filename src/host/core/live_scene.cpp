/*
 * Keeps the running scene in step with its files by polling. Each poll points the watcher at the
 * active scene when the engine's serial has moved on, then asks it for changes, and reloads only
 * if there are some. A refused reload replaces the kept errors, and a good one clears them.
 */
#include "host/core/live_scene.hpp"

#include "engine/object.hpp"
#include "engine/rendering.hpp"
#include "host/core/host.hpp"

namespace runner {

LiveScene::LiveScene(HostCore& host, double period) : host_(host), watcher_(period) {}

LiveScene::Outcome LiveScene::poll(double now) {
  Engine& engine = host_.engine();
  const SceneBlueprint* scene = engine.activeScene();
  if (scene == nullptr) return Outcome::Unchanged;
  if (engine.sceneSerial() != watchedScene_) {
    watcher_.watch(sceneFiles(*scene, host_.options().assets));
    watchedScene_ = engine.sceneSerial();
  }
  if (!watcher_.changed(now)) return Outcome::Unchanged;

  // The pose is copied out before the reload and given to whichever camera is main afterwards; the
  // old pointer is not used again, as a reload may replace its object.
  const Camera* camera = Camera::main(engine);
  const bool keepCamera = camera != nullptr;
  const Vec3 position = keepCamera ? camera->object().position() : Vec3(0.0f);
  const Quat rotation = keepCamera ? camera->object().rotation() : Quat(1, 0, 0, 0);
  if (Result<void> reloaded = host_.reloadActiveScene(); !reloaded) {
    errors_ = reloaded.errors();
    engine.log().error("live reload: the scene keeps running as it was; " + std::to_string(errors_.size()) +
                       (errors_.size() == 1 ? " problem:" : " problems:"));
    for (const std::string& e : errors_) engine.log().error(e);
    return Outcome::Refused;
  }
  errors_.clear();
  if (Camera* fresh = Camera::main(engine); fresh != nullptr && keepCamera) {
    fresh->object().setPosition(position);
    fresh->object().setRotation(rotation);
  }
  engine.log().info("live reload: " + engine.activeScene()->file + " reloaded");
  return Outcome::Reloaded;
}

}  // namespace runner
