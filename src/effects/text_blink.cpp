#include "effects/text_blink.hpp"

#include <cmath>

#include "engine/time.hpp"
#include "engine/ui.hpp"

namespace runner {

void TextBlink::describe(Describe<TextBlink>& d) {
  d.type("TextBlink");
  d.field<&TextBlink::targetText>("targetText");
  d.field<&TextBlink::blinkSpeed>("blinkSpeed");
  d.state<&TextBlink::originalColor>("originalColor");
}

void TextBlink::onStart() {
  if (targetText.isMissing()) targetText = getComponent<Text>();
  originalColor = targetText->color();
}

void TextBlink::onUpdate() {
  const float p = time().time * blinkSpeed;
  // The remainder of p over a period of 2, then its distance from 1: a ping-pong in [0, 1].
  float r = p - std::floor(p * 0.5f) * 2.0f;
  r = r < 0.0f ? 0.0f : (r > 2.0f ? 2.0f : r);
  const float alpha = 1.0f - std::fabs(r - 1.0f);
  targetText->setColor(Color{originalColor.r, originalColor.g, originalColor.b, alpha});
}

}  // namespace runner
