// Hits and health, and the wind effect shown while running at the default speed.
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/audio.hpp"
#include "engine/particles.hpp"
#include "engine/scene/blueprint.hpp"
#include "engine/ui.hpp"
#include "player/player_script.hpp"
#include "stage/game_manager.hpp"

namespace runner {

void PlayerScript::Damaged() {
  if (gameManager->gameOver) return;  // once the stage is lost, hits neither sound nor cost
  audioSource->playOneShot(*damageSE);
  vibrate(kHitVibration);
  playerHelth = playerHelth - damage * difficultLevel;  // no floor: health may pass below 0
  // A new hit restarts the flash at full strength; flashes do not add up.
  DamageImg->setColor(Color{0.7f, 0.0f, 0.0f, 0.7f});
}

std::int32_t PlayerScript::hitsSince(float healthBefore) const {
  if (!(playerHelth < healthBefore)) return 0;
  const float perHit = damage * difficultLevel;
  const float steps = perHit > 0.0f ? std::round((healthBefore - playerHelth) / perHit) : 1.0f;
  if (!(steps > 1.0f)) return 1;
  // A cost per hit near zero makes a count past what an int holds: it stops at the largest.
  return steps < 2147483648.0f ? static_cast<std::int32_t>(steps) : std::numeric_limits<std::int32_t>::max();
}

void PlayerScript::minusLife() {
  playerHelth = playerHelth - 1.0f;
  gameManager->gameOver = true;
}

void PlayerScript::ActivateWindEffect() {
  if (!start) return;
  SceneObject& self = object();
  // Yaw +90 in world space, not relative to the character's facing.
  SceneObject& effect = instantiate(*speedUpWind, self.position() + Vec3(0.0f, 3.0f, 0.0f),
                                    eulerDegrees(0.0f, 90.0f, 0.0f), &self);
  currentEffect = &effect;
  isEffectActive = true;
}

Sequence PlayerScript::DeactivateWindEffectSmoothly() {
  // A run holds no effect of its own: it fades whatever is current when it starts and removes
  // whatever is current when it ends. Overlapping runs are the frame step's doing (one per frame
  // until the first has ended).
  if (auto* particles = currentEffect->getComponent<ParticleSystem>()) {
    particles->setRateOverTime(0.0f);  // no new particles; those alive play out
    co_await WaitSeconds(1.0f);
  }
  destroy(currentEffect.get());  // already gone: nothing to do
  isEffectActive = false;
}

}  // namespace runner
