// The player's frame step: one pass over the character's state, in a fixed order.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "engine/animation.hpp"
#include "engine/audio.hpp"
#include "engine/input.hpp"
#include "engine/physics.hpp"
#include "engine/time.hpp"
#include "engine/ui.hpp"
#include "player/player_script.hpp"
#include "player/speed_readout.hpp"
#include "stage/game_manager.hpp"

namespace runner {

void PlayerScript::onUpdate() {
  SceneObject& self = object();

  // 1. The damage flash fades toward transparent black.
  DamageImg->setColor(lerp(DamageImg->color(), Color{0.0f, 0.0f, 0.0f, 0.0f}, 2.0f * time().deltaTime));

  // 2. Snapshot for the "run" value of step 18.
  const Vec3 stepStart = self.position();
  const Vec3 previousStepStart = prevPosition;
  const float dt = time().deltaTime;
  prevPosition = stepStart;

  // 3. Speed read-out, averaged over about updateInterval; stands still before the run.
  if (start) {
    speedUpdateTimer += time().deltaTime;
    if (speedUpdateTimer >= updateInterval) {
      const Vec3 here = self.position();
      const float travelled = distance(speedGetPos, here);
      speedGetPos = here;
      const std::int32_t shown = floorToInt32Saturated(travelled / speedUpdateTimer);
      std::array<char, kSpeedReadoutCapacity> text{};
      speedMeterText->setText(formatSpeedReadout(shown, text));
      speedUpdateTimer = 0.0f;
    }
  }

  // 4. Health, every frame.
  hpSlider->setValue(playerHelth);

  // 5. Forward advance, per frame (not scaled by frame time).
  if (start) {
    Vec3 p = self.position();
    p.z += runSpeed;
    self.setPosition(p);
    animator->setBool(anim_.start, true);
  }

  // 6. Speed recovery at 0.5 per second, landing exactly on defaultRunSpeed (step 14 compares
  // the two for equality).
  if (!MissCollision && !gameManager->stageCear) {
    if (runSpeed < defaultRunSpeed) runSpeed = std::min(runSpeed + time().deltaTime * 0.5f, defaultRunSpeed);
  }

  // 7. Climb, or the ground check with the air and landing animations.
  if (climOn) {
    animator->setBool(anim_.clim, true);
    animator->setBool(anim_.firstAirJump, false);
    animator->setBool(anim_.isGround, false);
  } else {
    RaycastHit hit;
    const bool rayHit =
        raycast(engine(), self.position(), Vec3(0.0f, -1.0f, 0.0f), groundCheckDistance, groundLayer, hit);
    const bool grounded = rayHit || isGround;
    // Only a contact-less, ray-less frame counts as air; a ray hit alone holds the timer.
    if (!grounded) {
      airTimer += time().deltaTime;
      if (airTimer >= airDelay) {
        animator->setBool(anim_.firstAirJump, true);
        animator->setBool(anim_.isGround, false);
      }
    }
    if (isGround) {
      airTimer = 0.0f;
      if (!laidingOn) {
        invoke("LaidingStart", 0.0f);
        laidingOn = true;
      }
      animator->setBool(anim_.firstAirJump, false);
      animator->setBool(anim_.airDrop, false);
      animator->setBool(anim_.clim, false);
    }
    if (grounded && !wasGround) {
      if (AudioSource* source = audioSource.get(); source != nullptr && !source->isPlaying())
        source->playOneShot(*landingSE);
    }
    wasGround = grounded;
  }

  // 8.
  const Vec3 placed = self.position();

  // 9. Drag steering: the finger's travel since the last reference point, scaled per screen width.
  if (!MissCollision && !isLaunching && !gameManager->stageCear && buttonDownFlag) {
    const Vec3 q = input().pointerPosition();
    currentPos = q;
    float x = self.localPosition().x +
              slideSpeed * (q.x - previousPos.x) / static_cast<float>(input().screenWidth());
    if (x < minX) {
      x = minX;
    } else if (x > maxX) {
      x = maxX;
    }
    self.setLocalPosition(Vec3(x, placed.y, placed.z));
    previousPos = currentPos;
    if (isGround) {
      Vec3 v = playerRb->velocity();
      v.x = 0.0f;
      playerRb->setVelocity(v);
    }
  }

  // 10. Double tap: every press within the threshold of the previous one, also before the run.
  if (input().pointerPressedThisFrame()) {
    if (time().time - lastTapTime < doubleTapThreshold) OnDoubleTap();
    lastTapTime = time().time;
  }

  // 11. The fall line ends the run once; the delayed MIss then finds the stage over.
  if (!fallMiss && self.position().y <= dethFallLine) {
    fallMiss = true;
    gameManager->gameOver = true;
    invoke("MIss", 0.1f);
  }

  // 12. Health equal to 0 exactly ends the run; a hit that jumps past 0 does not. Health then
  // stays below 0, so this runs once.
  if (playerHelth == 0.0f) {
    MissCollision = true;
    runSpeed = 0.0f;
    Down();
    playerHelth -= 1.0f;
    gameManager->gameOver = true;
    invoke("MIss", 2.0f);
  }

  // 13. Dash advance, per frame, on top of the forward advance.
  if (dashOn) {
    dashTimer += time().deltaTime;
    Vec3 p = self.position();
    p.z += runSpeed * dashSpeed;
    self.setPosition(p);
    if (dashTimer > dashTimerLimit) {
      dashOn = false;
      dashTimer = 0.0f;
    }
  }

  // 14. Wind effect: shown at exactly the default speed; outside a dash any other speed starts a
  // fade run in every frame until the first run has finished.
  if (runSpeed != defaultRunSpeed) {
    if (!dashOn && isEffectActive) startSequence(DeactivateWindEffectSmoothly());
  } else if (!isEffectActive) {
    ActivateWindEffect();
  }

  // 15. Obstacle slow-down, per frame, with a floor of 0.3.
  if (leaningBack && !MissCollision && !gameManager->stageCear) {
    LeaningBackTimer += time().deltaTime;
    runSpeed = std::max(runSpeed * 0.8f, 0.3f);
    if (LeaningBackTimer > LeaningBackTimerLimit) {
      leaningBack = false;
      LeaningBackTimer = 0.0f;
    }
  }

  // 16. Goal-line alignment. Built from the position of step 8, it replaces this frame's
  // steering and dash advance and keeps the forward advance.
  if (moveToGoalX) {
    const float s = clamp01(time().deltaTime * alignSpeed);
    const float g = goal->position().x;
    self.setPosition(Vec3(placed.x + (g - placed.x) * s, placed.y, placed.z));
  }

  // 17. The dash aura follows the dash's changes.
  if (dashOn && !wasDash) {
    activeAura->setActive(true);
  } else if (!dashOn && wasDash) {
    activeAura->setActive(false);
  }
  wasDash = dashOn;

  // 18. "run": the speed between the starts of the previous and this step, per second / 50. A
  // frame of zero length has no speed to show.
  animator->setFloat(anim_.run, runAnimationValue(stepStart, previousStepStart, dt));
}

}  // namespace runner
