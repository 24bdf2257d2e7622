#include "tutorials/finger_tutorial.hpp"

#include <cmath>

#include "engine/time.hpp"

namespace runner {

void FingerTutorial::onStart() {
  startPos = fingerImage->anchoredPosition();
  swipeText->setActive(false);
  tapText->setActive(false);
  startSequence(PlayLoopTutorial());
}

Sequence FingerTutorial::PlayLoopTutorial() {
  // `start` is looked at only here, before each demonstration, and inside the frame-by-frame
  // parts; the plain waits always run to their end.
  while (!playerScript->start) {
    swipeText->setActive(true);
    tapText->setActive(false);
    co_await PlaySwipe();
    swipeText->setActive(false);
    if (playerScript->start) break;
    co_await WaitSeconds(0.5f);
    tapText->setActive(true);
    co_await PlayDoubleTap();
    if (playerScript->start) break;
    co_await WaitSeconds(2.0f);  // tapText stays up through this wait
    tapText->setActive(false);
    co_await WaitSeconds(0.5f);
  }
  fingerImage->object().setActive(false);
  swipeText->setActive(false);
  tapText->setActive(false);
}

Sequence FingerTutorial::PlaySwipe() {
  float time = 0.0f;
  const float duration = 2.0f;
  while (time < duration) {
    // The run has begun: the finger stays wherever this stroke left it.
    if (playerScript->start) co_return;
    // A triangle wave in [0, 1]: up for 1 / swipeSpeed seconds, down for as long.
    const float x = time * swipeSpeed;
    float r = x - 2.0f * std::floor(x / 2.0f);
    r = r < 0.0f ? 0.0f : (r > 2.0f ? 2.0f : r);
    const float p = 1.0f - std::fabs(r - 1.0f);
    fingerImage->setAnchoredPosition(
        lerpUnclamped(startPos, startPos + Vec2(swipeDistance, 0.0f), p));
    time += this->time().deltaTime;
    co_await NextFrame();
  }
  fingerImage->setAnchoredPosition(startPos);
}

Sequence FingerTutorial::PlayDoubleTap() {
  // Read afresh on every pass, so the taps are relative to the scale the finger has now.
  const Vec3 originalScale = fingerImage->object().localScale();
  const Vec3 smallScale = originalScale * tapScaleFactor;
  for (int i = 0; i < 2; ++i) {
    co_await ScaleOverTime(fingerImage, originalScale, smallScale, tapDuration);
    co_await ScaleOverTime(fingerImage, smallScale, originalScale, tapDuration);
    co_await WaitSeconds(0.2f);
  }
}

Sequence FingerTutorial::ScaleOverTime(Ref<RectTransform> target, Vec3 from, Vec3 to,
                                       float duration) {
  float t = 0.0f;
  while (t < duration) {
    if (playerScript->start) co_return;
    // Frame time first, so the first step already shows progress and the last lands on `to`.
    t += time().deltaTime;
    const float c = clamp01(t / duration);
    target->object().setLocalScale(lerpUnclamped(from, to, c));
    co_await NextFrame();
  }
}

}  // namespace runner
