/*
 * Looks the particle system up once at start, then polls it each frame until the object can go.
 */
#include "effects/self_destrou.hpp"

#include "engine/particles.hpp"

namespace runner {

void SelfDestrou::describe(Describe<SelfDestrou>& d) {
  d.type("SelfDestrou");
  d.state<&SelfDestrou::particle>("particle");
}

void SelfDestrou::onStart() { particle = getComponent<ParticleSystem>(); }

void SelfDestrou::onUpdate() {
  if (particle->isStopped()) destroy(&object());
}

}  // namespace runner
