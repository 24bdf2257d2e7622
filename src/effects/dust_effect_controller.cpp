#include "effects/dust_effect_controller.hpp"

#include "engine/particles.hpp"
#include "player/player_script.hpp"
#include "stage/game_manager.hpp"

namespace runner {

void DustEffectController::describe(Describe<DustEffectController>& d) {
  d.type("DustEffectController");
  d.field<&DustEffectController::playerScript>("playerScript", FieldRule::ReadEveryFrame);
  d.field<&DustEffectController::gameManager>("gameManager", FieldRule::ReadEveryFrame);
  d.field<&DustEffectController::dustEffect>("dustEffect");
  d.state<&DustEffectController::wasGrounded>("wasGrounded");
}

bool DustEffectController::CanPlayDust() const {
  return playerScript->start && !gameManager->stageCear && playerScript->isGround;
}

void DustEffectController::playOrStop() {
  if (CanPlayDust()) {
    dustEffect->play(true);
  } else {
    dustEffect->stop(true);
  }
}

void DustEffectController::onStart() {
  wasGrounded = playerScript->isGround;
  playOrStop();
}

void DustEffectController::onUpdate() {
  // Outside a live run the dust is kept stopped, and a change of isGround is left for the first
  // frame of the run to see (wasGrounded is not recorded here).
  if (gameManager->stageCear || !playerScript->start || gameManager->gameOver) {
    if (dustEffect->isPlaying()) dustEffect->stop(true);
    return;
  }
  if (wasGrounded != playerScript->isGround) {
    playOrStop();
    wasGrounded = playerScript->isGround;
  }
}

}  // namespace runner
