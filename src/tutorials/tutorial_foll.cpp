#include "tutorials/tutorial_foll.hpp"

#include "engine/math.hpp"
#include "engine/time.hpp"
#include "engine/ui.hpp"
#include "tutorials/tween.hpp"

namespace runner {

namespace {
/// Seconds of the press down, and of the release.
constexpr float kPressSeconds = 0.2f;
}  // namespace

void TutorialFoll::onUpdate() {
  const bool isGround = playerScript->isGround;
  if (wasGrounded && !isGround) {
    ++groundExitCount;
    // The first departure teaches nothing yet; later ones than the fourth are only counted.
    if (groundExitCount >= 2 && groundExitCount <= 4) startSequence(PlayDoubleTap());
  }
  wasGrounded = isGround;
}

Sequence TutorialFoll::PlayDoubleTap() {
  fingerImage->setActive(true);
  fingerImage->setPosition(tapPosition->position());
  fingerImage->setLocalScale(Vec3(1.0f));
  // A finger without a UI image is a scene error: using it ends this run with the engine's
  // missing-reference report.
  Ref<Image> image = fingerImage->getComponent<Image>();
  image.setLabel("fingerImage's Image");
  const Color originalColor = image->color();
  const Vec3 startPos = tapPosition->position();
  const Vec3 downPos = startPos + Vec3(0.0f, -40.0f, 0.0f);
  // Press, then release. Each phase shows its value as its frame begins, so it opens on its start
  // value and never quite reaches its end value. The image's own alpha is not used: the finger
  // always fades from 1 to 0.6 and back.
  const auto pressBetween = [&](Vec3 from, Vec3 to, float alphaFrom, float alphaTo) {
    return [&, from, to, alphaFrom, alphaTo](const TweenFrame& frame) {
      const float c = frame.progressBefore();
      fingerImage->setPosition(lerpUnclamped(from, to, c));
      image->setColor(
          Color{originalColor.r, originalColor.g, originalColor.b, lerpUnclamped(alphaFrom, alphaTo, c)});
    };
  };
  for (int i = 0; i < 2; ++i) {
    co_await tween(time(), kPressSeconds, pressBetween(startPos, downPos, 1.0f, 0.6f));
    co_await WaitSeconds(0.1f);
    co_await tween(time(), kPressSeconds, pressBetween(downPos, startPos, 0.6f, 1.0f));
    co_await WaitSeconds(0.2f);
  }
  co_await WaitSeconds(0.5f);
  fingerImage->setActive(false);
}

}  // namespace runner
