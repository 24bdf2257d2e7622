#include "tutorials/finger_tutorial.hpp"

#include <cmath>

#include "engine/time.hpp"
#include "tutorials/tween.hpp"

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
  bool cut = false;
  co_await tween(time(), 2.0f, [&](const TweenFrame& frame) {
    // The run has begun: the finger stays wherever this stroke left it.
    if (playerScript->start) {
      cut = true;
      return false;
    }
    // A triangle wave in [0, 1]: up for 1 / swipeSpeed seconds, down for as long.
    const float x = frame.before * swipeSpeed;
    float r = x - 2.0f * std::floor(x / 2.0f);
    r = r < 0.0f ? 0.0f : (r > 2.0f ? 2.0f : r);
    const float p = 1.0f - std::fabs(r - 1.0f);
    fingerImage->setAnchoredPosition(lerpUnclamped(startPos, startPos + Vec2(swipeDistance, 0.0f), p));
    return true;
  });
  if (!cut) fingerImage->setAnchoredPosition(startPos);
}

Sequence FingerTutorial::PlayDoubleTap() {
  // Read afresh on every pass, so the taps are relative to the scale the finger has now.
  const Vec3 originalScale = fingerImage->object().localScale();
  const Vec3 smallScale = originalScale * tapScaleFactor;
  // Frame time first, so the first frame already shows progress and the last lands on `to`.
  const auto scaleBetween = [this](Vec3 from, Vec3 to) {
    return [this, from, to](const TweenFrame& frame) {
      if (playerScript->start) return false;
      fingerImage->object().setLocalScale(lerpUnclamped(from, to, frame.progressAfter()));
      return true;
    };
  };
  for (int i = 0; i < 2; ++i) {
    co_await tween(time(), tapDuration, scaleBetween(originalScale, smallScale));
    co_await tween(time(), tapDuration, scaleBetween(smallScale, originalScale));
    co_await WaitSeconds(0.2f);
  }
}

}  // namespace runner
