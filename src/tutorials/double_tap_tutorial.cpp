#include "tutorials/double_tap_tutorial.hpp"

#include "engine/math.hpp"
#include "engine/time.hpp"

namespace runner {

void DoubleTapTutorial::onUpdate() {
  if (!tutorialShown && !playerScript->isGround && !wasGrounded) {
    tutorialShown = true;
    wasGrounded = true;
    startSequence(PlayDoubleTap());
  }
  if (!playerScript->isGround) wasGrounded = true;
}

Sequence DoubleTapTutorial::PlayDoubleTap() {
  fingerImage->setActive(true);
  fingerImage->setPosition(tapPosition->position());
  for (int i = 0; i < 2; ++i) {
    // Each phase shows its value before adding the frame time, so it opens on its start value
    // and never quite reaches its end value.
    const float duration = 0.15f;
    float t = 0.0f;
    while (t < duration) {
      const float s = lerpUnclamped(1.0f, 0.8f, clamp01(t / duration));
      fingerImage->setLocalScale(Vec3(s, s, 1.0f));
      t += time().deltaTime;
      co_await NextFrame();
    }
    t = 0.0f;
    while (t < duration) {
      const float s = lerpUnclamped(0.8f, 1.0f, clamp01(t / duration));
      fingerImage->setLocalScale(Vec3(s, s, 1.0f));
      t += time().deltaTime;
      co_await NextFrame();
    }
    co_await WaitSeconds(0.2f);
  }
  co_await WaitSeconds(0.5f);
  fingerImage->setActive(false);
}

}  // namespace runner
