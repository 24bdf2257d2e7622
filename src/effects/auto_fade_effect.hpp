#pragma once
/// AutoFadeEffect: cycles a renderer's colour through a gradient.
#include "engine/component.hpp"
#include "engine/gradient.hpp"
#include "engine/ref.hpp"
#include "engine/reflect.hpp"

namespace runner {

class Renderer;

/// Sets the main colour (alpha included) of its renderer's own material from `colorGradient`,
/// sampled as a sawtooth over `cycleDuration` seconds of accumulated frame time.
class AutoFadeEffect : public Behaviour {
 public:
  /// The colours of one cycle.
  Gradient colorGradient;
  /// Length of one pass through the gradient, seconds. Zero or less holds the colour at 0.
  float cycleDuration = 1.0f;

  static void describe(Describe<AutoFadeEffect>& d);

 protected:
  /// Takes the renderer on the same object.
  void onStart() override;
  /// Advances the timer and sets the colour.
  void onUpdate() override;

 private:
  /// The renderer on the same object; missing until the start step.
  Ref<Renderer> rend;
  /// Frame time accumulated since the first frame step; never wrapped.
  float timer = 0.0f;
};

}  // namespace runner
