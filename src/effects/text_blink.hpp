#pragma once
/// TextBlink: makes a text label blink by its alpha.
#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"
#include "engine/reflect.hpp"

namespace runner {

class Text;

/// Sets the label's alpha to a ping-pong between 0 and 1 of the time since the app started, at
/// `blinkSpeed`; every label with the same speed blinks in phase. Red, green and blue stay as the
/// label had them at start.
class TextBlink : public Behaviour {
 public:
  static void describe(Describe<TextBlink>& d);

 protected:
  /// Falls back to the label on the same object, then records its colour.
  void onStart() override;
  /// Sets the label's colour with the blink's alpha.
  void onUpdate() override;

 private:
  /// The label that blinks; when left empty, the label on the same object.
  Ref<Text> targetText;
  /// Rate of the ping-pong, per second: a full blink lasts 2 / blinkSpeed seconds.
  float blinkSpeed = 1.5f;
  /// The label's colour at start; its alpha is not used.
  Color originalColor;
};

}  // namespace runner
