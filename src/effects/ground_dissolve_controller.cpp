#include "effects/ground_dissolve_controller.hpp"

#include "engine/rendering.hpp"

namespace runner {

namespace {
// Interned on first use: frame steps never look a property up by its name.
PropertyId cutoffProperty() {
  static const PropertyId id = PropertyId::of("_Cutoff");
  return id;
}

// The inverse interpolation of `ahead` between a and a + fadeRange, held to [0, 1].
float cutoffAt(float ahead, float disappearDistance, float fadeRange) {
  const float a = disappearDistance;
  const float b = a + fadeRange;
  // A ramp too short to change the sum in single precision is empty: no fade at all.
  if (a == b) return 0.0f;
  // The denominator is the single-float span b − a, which may differ from fadeRange itself.
  const float t = (ahead - a) / (b - a);
  if (t < 0.0f) return 0.0f;
  return t < 1.0f ? t : 1.0f;
}
}  // namespace

void GroundDissolveController::describe(Describe<GroundDissolveController>& d) {
  d.type("GroundDissolveController");
  d.field<&GroundDissolveController::player>("player");
  d.field<&GroundDissolveController::disappearDistance>("disappearDistance");
  d.field<&GroundDissolveController::fadeRange>("fadeRange");
}

void GroundDissolveController::onStart() {
  Ref<Renderer> renderer(getComponent<Renderer>());
  renderer.setLabel("material");
  material = &renderer->material();
}

void GroundDissolveController::onUpdate() {
  const float ahead = object().position().z - player->position().z;
  const float cutoff = cutoffAt(ahead, disappearDistance, fadeRange);
  if (material == nullptr) throw MissingReferenceError("material");
  // The first write adds the property when the material has none, as setFloat would.
  if (cutoffSlot < 0) cutoffSlot = static_cast<std::int32_t>(material->floatSlot(cutoffProperty()));
  material->setFloatAt(static_cast<std::uint32_t>(cutoffSlot), cutoff);
}

}  // namespace runner
