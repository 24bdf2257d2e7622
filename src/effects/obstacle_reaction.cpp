/*
 * Turns one trigger hit into a short throw of the drawn child. The trigger step only records the
 * hit and its side; the frame step then runs a timer and derives position, turn and alpha from it.
 */
#include "effects/obstacle_reaction.hpp"

#include <algorithm>

#include "engine/assets.hpp"
#include "engine/object.hpp"
#include "engine/rendering.hpp"
#include "engine/time.hpp"

namespace runner {

void ObstacleReaction::describe(Describe<ObstacleReaction>& d) {
  d.type("ObstacleReaction");
  d.field<&ObstacleReaction::look>("look");
  d.field<&ObstacleReaction::duration>("duration");
  d.field<&ObstacleReaction::distance>("distance");
  d.field<&ObstacleReaction::ahead>("ahead");
  d.field<&ObstacleReaction::height>("height");
  d.field<&ObstacleReaction::tumble>("tumble");
  d.state<&ObstacleReaction::knocked>("knocked");
  d.state<&ObstacleReaction::timer>("timer");
  d.state<&ObstacleReaction::side>("side");
}

void ObstacleReaction::onTriggerEnter(const Contact& contact) {
  // The first hit fixes the side; later contacts must not change it in mid-flight.
  if (knocked || !contact.compareTag("Player") || contact.other == nullptr) return;
  knocked = true;
  side = object().position().x >= contact.other->position().x ? 1.0f : -1.0f;
}

void ObstacleReaction::onUpdate() {
  if (!knocked) return;
  SceneObject& shown = *look;
  // Once hidden, the look ends the step here, as knocked stays true.
  if (!shown.activeSelf()) return;
  timer += time().deltaTime;
  const float t = duration > 0.0f ? std::min(timer / duration, 1.0f) : 1.0f;
  if (t >= 1.0f) {
    shown.setActive(false);
    return;
  }
  // Out fast and slowing, up and down again, turning over and fading as it goes.
  const float out = 1.0f - (1.0f - t) * (1.0f - t);
  // The pose is computed afresh from t, not accumulated. With the default sizes, t = 0.5 gives out
  // = 0.75: 2.25 aside, 1.875 ahead, 1.0 up.
  shown.setLocalPosition(Vec3(side * distance * out, 4.0f * height * t * (1.0f - t), ahead * out));
  shown.setLocalRotation(eulerDegrees(0.0f, 0.0f, -side * tumble * out));
  if (Renderer* drawn = shown.getComponent<Renderer>()) {
    Material& m = drawn->material();
    m.color.a = 1.0f - t;
  }
}

}  // namespace runner
