#pragma once
/// SponeManagerFire: creates a copy of a template at a fixed point, again and again.
#include "engine/component.hpp"
#include "engine/reflect.hpp"
#include "engine/sequence.hpp"

namespace runner {

/// From its start step on, creates one copy of `prefabToSpawn` at `spawnPoint` every
/// `spawnInterval` seconds, turned half a turn about x. The copies are not tracked.
class SponeManagerFire : public Behaviour {
 public:
  /// The template copied at each spawn; must be set in the scene.
  AssetRef<ObjectTemplate> prefabToSpawn;
  /// Where each copy is placed (its world position at the moment of the spawn); must be set.
  Ref<SceneObject> spawnPoint;
  /// Pause after each spawn, seconds; read at the moment the pause begins.
  float spawnInterval = 2.0f;

  static void describe(Describe<SponeManagerFire>& d) {
    d.type("SponeManagerFire");
    d.field<&SponeManagerFire::prefabToSpawn>("prefabToSpawn");
    d.field<&SponeManagerFire::spawnPoint>("spawnPoint");
    d.field<&SponeManagerFire::spawnInterval>("spawnInterval");
    d.method<&SponeManagerFire::Spawn>("Spawn");
  }

 protected:
  /// Starts SpawnRoutine; its first spawn happens inside this call.
  void onStart() override;

 private:
  /// Spawn, pause spawnInterval, for as long as the owner lives.
  Sequence SpawnRoutine();
  /// Creates one copy at the spawn point with no parent.
  void Spawn();
};

}  // namespace runner
