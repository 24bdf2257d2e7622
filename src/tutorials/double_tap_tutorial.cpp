#include "tutorials/double_tap_tutorial.hpp"

#include "engine/math.hpp"
#include "engine/time.hpp"
#include "tutorials/tween.hpp"

namespace runner {

namespace {
/// Seconds of each scale change of a tap (down, and back up).
constexpr float kTapSeconds = 0.15f;
}  // namespace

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
  // Each phase shows its value as its frame begins, so it opens on its start value and never
  // quite reaches its end value.
  const auto scaleBetween = [this](float from, float to) {
    return [this, from, to](const TweenFrame& frame) {
      const float s = lerpUnclamped(from, to, frame.progressBefore());
      fingerImage->setLocalScale(Vec3(s, s, 1.0f));
    };
  };
  for (int i = 0; i < 2; ++i) {
    co_await tween(time(), kTapSeconds, scaleBetween(1.0f, 0.8f));
    co_await tween(time(), kTapSeconds, scaleBetween(0.8f, 1.0f));
    co_await WaitSeconds(0.2f);
  }
  co_await WaitSeconds(0.5f);
  fingerImage->setActive(false);
}

}  // namespace runner
