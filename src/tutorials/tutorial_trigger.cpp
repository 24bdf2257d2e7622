#include "tutorials/tutorial_trigger.hpp"

#include "engine/math.hpp"

namespace runner {

void TutorialTrigger::onTriggerEnter(const Contact& contact) {
  // Other colliders leave the hint armed for the player.
  if (!hasTriggered && contact.compareTag("Player")) {
    hasTriggered = true;
    startSequence(ShowDoubleTapTutorial());
  }
}

Sequence TutorialTrigger::ShowDoubleTapTutorial() {
  tapText->setActive(true);
  co_await PlayDoubleTap();
  // Before the run has begun the label stays 2.5 s longer; during the run it goes with the finger.
  if (!playerScript->start) co_await WaitSeconds(2.5f);
  tapText->setActive(false);
}

Sequence TutorialTrigger::PlayDoubleTap() {
  if (fingerImage.isMissing()) {
    co_await NextFrame();
    co_return;
  }
  fingerImage->setActive(true);
  const Vec3 startPos = fingerImage->localPosition();
  const Vec3 downPos = startPos + Vec3(0.0f, -50.0f, 0.0f);
  for (int i = 0; i < 6; ++i) {
    fingerImage->setLocalPosition(startPos);
    co_await WaitSeconds(0.2f);
    fingerImage->setLocalPosition(downPos);
    co_await WaitSeconds(0.2f);
  }
  co_await WaitSeconds(2.5f);  // held at the bottom
  fingerImage->setActive(false);
  fingerImage->setLocalPosition(startPos);
  co_await NextFrame();
}

}  // namespace runner
