/*
 * Drives the spawning from one endless coroutine, which reads the spawn point and the interval
 * anew on each round.
 */
#include "effects/spone_manager_fire.hpp"

namespace runner {

void SponeManagerFire::onStart() { startSequence(SpawnRoutine()); }

Sequence SponeManagerFire::SpawnRoutine() {
  while (true) {
    Spawn();
    co_await WaitSeconds(spawnInterval);
  }
}

void SponeManagerFire::Spawn() {
  instantiate(*prefabToSpawn, spawnPoint->position(), eulerDegrees(180.0f, 0.0f, 0.0f));
}

}  // namespace runner
