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
  // The frame's order: each part sees what the parts before it wrote this frame.
  fadeDamageFlash();
  const StepStart step = rememberStepStart();
  updateSpeedReadout();
  showHealth();
  runForward();
  recoverRunSpeed();
  climbOrCheckGround();
  const Vec3 placed = object().position();  // where steering and the goal alignment start
  steerByDrag(placed);
  watchForDoubleTap();
  checkFallLine();
  checkZeroHealth();
  dashForward();
  updateWindEffect();
  slowDownAfterHit();
  alignWithGoal(placed);
  followDashWithAura();
  setRunAnimation(step);
}

void PlayerScript::fadeDamageFlash() {
  DamageImg->setColor(lerp(DamageImg->color(), Color{0.0f, 0.0f, 0.0f, 0.0f}, 2.0f * time().deltaTime));
}

PlayerScript::StepStart PlayerScript::rememberStepStart() {
  StepStart step;
  step.position = object().position();
  step.previousPosition = prevPosition;
  step.frameTime = time().deltaTime;
  prevPosition = step.position;
  return step;
}

void PlayerScript::updateSpeedReadout() {
  // Averaged over about updateInterval; stands still before the run.
  if (!start) return;
  speedUpdateTimer += time().deltaTime;
  if (speedUpdateTimer >= updateInterval) {
    const Vec3 here = object().position();
    const float travelled = distance(speedGetPos, here);
    speedGetPos = here;
    const std::int32_t shown = floorToInt32Saturated(travelled / speedUpdateTimer);
    std::array<char, kSpeedReadoutCapacity> text{};
    speedMeterText->setText(formatSpeedReadout(shown, text));
    speedUpdateTimer = 0.0f;
  }
}

void PlayerScript::showHealth() { hpSlider->setValue(playerHelth); }

void PlayerScript::runForward() {
  // Per frame, not scaled by frame time.
  if (!start) return;
  SceneObject& self = object();
  Vec3 p = self.position();
  p.z += runSpeed;
  self.setPosition(p);
  animator->setBool(anim_.start, true);
}

void PlayerScript::recoverRunSpeed() {
  // Landing exactly on defaultRunSpeed: the wind effect compares the two for equality.
  if (!MissCollision && !gameManager->stageCear) {
    if (runSpeed < defaultRunSpeed) runSpeed = std::min(runSpeed + time().deltaTime * 0.5f, defaultRunSpeed);
  }
}

void PlayerScript::climbOrCheckGround() {
  if (climOn) {
    animator->setBool(anim_.clim, true);
    animator->setBool(anim_.firstAirJump, false);
    animator->setBool(anim_.isGround, false);
    return;
  }
  RaycastHit hit;
  const bool rayHit =
      raycast(engine(), object().position(), Vec3(0.0f, -1.0f, 0.0f), groundCheckDistance, groundLayer, hit);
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
    if (AudioSource* source = audioSource.get(); source != nullptr && !source->isPlaying()) {
      source->playOneShot(*landingSE);
      vibrate(kLandingVibration);
    }
  }
  wasGround = grounded;
}

void PlayerScript::steerByDrag(Vec3 placed) {
  // The finger's travel since the last reference point, scaled per screen width.
  if (MissCollision || isLaunching || gameManager->stageCear || !buttonDownFlag) return;
  SceneObject& self = object();
  const Vec3 q = input().pointerPosition();
  currentPos = q;
  float x = self.localPosition().x + slideSpeed * (q.x - previousPos.x) / static_cast<float>(input().screenWidth());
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

void PlayerScript::watchForDoubleTap() {
  // Every press within the threshold of the previous one, also before the run.
  if (input().pointerPressedThisFrame()) {
    if (time().time - lastTapTime < doubleTapThreshold) OnDoubleTap();
    lastTapTime = time().time;
  }
}

void PlayerScript::checkFallLine() {
  // The delayed MIss then finds the stage over.
  if (!fallMiss && object().position().y <= dethFallLine) {
    fallMiss = true;
    gameManager->gameOver = true;
    invoke("MIss", 0.1f);
  }
}

void PlayerScript::checkZeroHealth() {
  // Health equal to 0 exactly ends the run; a hit that jumps past 0 does not. Health then stays
  // below 0, so this runs once.
  if (playerHelth == 0.0f) {
    MissCollision = true;
    runSpeed = 0.0f;
    Down();
    playerHelth -= 1.0f;
    gameManager->gameOver = true;
    invoke("MIss", 2.0f);
  }
}

void PlayerScript::dashForward() {
  // Per frame, on top of the forward advance.
  if (!dashOn) return;
  SceneObject& self = object();
  dashTimer += time().deltaTime;
  Vec3 p = self.position();
  p.z += runSpeed * dashSpeed;
  self.setPosition(p);
  if (dashTimer > dashTimerLimit) {
    dashOn = false;
    dashTimer = 0.0f;
  }
}

void PlayerScript::updateWindEffect() {
  // Outside a dash any other speed starts a fade run in every frame until the first run has
  // finished.
  if (runSpeed != defaultRunSpeed) {
    if (!dashOn && isEffectActive) startSequence(DeactivateWindEffectSmoothly());
  } else if (!isEffectActive) {
    ActivateWindEffect();
  }
}

void PlayerScript::slowDownAfterHit() {
  // Per frame, with a floor of 0.3.
  if (leaningBack && !MissCollision && !gameManager->stageCear) {
    LeaningBackTimer += time().deltaTime;
    runSpeed = std::max(runSpeed * 0.8f, 0.3f);
    if (LeaningBackTimer > LeaningBackTimerLimit) {
      leaningBack = false;
      LeaningBackTimer = 0.0f;
    }
  }
}

void PlayerScript::alignWithGoal(Vec3 placed) {
  // Built from the position taken before the steering, it replaces this frame's steering and
  // dash advance and keeps the forward advance.
  if (!moveToGoalX) return;
  const float s = clamp01(time().deltaTime * alignSpeed);
  const float g = goal->position().x;
  object().setPosition(Vec3(placed.x + (g - placed.x) * s, placed.y, placed.z));
}

void PlayerScript::followDashWithAura() {
  if (dashOn && !wasDash) {
    activeAura->setActive(true);
  } else if (!dashOn && wasDash) {
    activeAura->setActive(false);
  }
  wasDash = dashOn;
}

void PlayerScript::setRunAnimation(const StepStart& step) {
  // The speed between the starts of the previous and this step, per second / 50. A frame of zero
  // length has no speed to show.
  animator->setFloat(anim_.run, runAnimationValue(step.position, step.previousPosition, step.frameTime));
}

}  // namespace runner
