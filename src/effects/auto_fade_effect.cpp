#include "effects/auto_fade_effect.hpp"

#include <cmath>

#include "engine/rendering.hpp"
#include "engine/time.hpp"

namespace runner {

void AutoFadeEffect::describe(Describe<AutoFadeEffect>& d) {
  d.type("AutoFadeEffect");
  d.field<&AutoFadeEffect::colorGradient>("colorGradient");
  d.field<&AutoFadeEffect::cycleDuration>("cycleDuration");
  d.state<&AutoFadeEffect::rend>("rend");
  d.state<&AutoFadeEffect::timer>("timer");
}

void AutoFadeEffect::onStart() { rend = getComponent<Renderer>(); }

void AutoFadeEffect::onUpdate() {
  timer += time().deltaTime;
  // A sawtooth: back to 0 at each whole cycle. A cycle of 0 would make the remainder NaN and a
  // negative one would run below 0; both hold the gradient's first colour instead.
  const float u = cycleDuration > 0.0f ? std::fmod(timer, cycleDuration) / cycleDuration : 0.0f;
  rend->material().color = colorGradient.evaluate(u);
}

}  // namespace runner
