#pragma once
/// GroundDissolveController: fades a ground piece out by its distance ahead of the player.
#include <cstdint>

#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/reflect.hpp"

namespace runner {

class Material;

/// On a ground piece with a Renderer. Every frame turns the piece's distance ahead of the player
/// (along z only) into a cut-off in [0, 1] and writes it to "_Cutoff" of the renderer's own
/// material copy, so each piece fades on its own even when the scene shares one material.
class GroundDissolveController : public Behaviour {
 public:
  /// The object the distance is measured from (the player); not tested, the scene must set it.
  Ref<SceneObject> player;
  /// Distance ahead of the player up to which the cut-off is 0, world units.
  float disappearDistance = 10.0f;
  /// Length of the ramp beyond disappearDistance over which the cut-off rises to 1; a negative
  /// length reverses the ramp, 0 keeps the cut-off at 0.
  float fadeRange = 5.0f;

  static void describe(Describe<GroundDissolveController>& d);

 protected:
  /// Takes the renderer's own material; a piece without a renderer logs a missing reference.
  void onStart() override;
  /// Writes "_Cutoff"; a missing player or material ends the step and logs it, every frame.
  void onUpdate() override;

 private:
  /// The renderer's own copy of its material, null until the start step found the renderer.
  Material* material = nullptr;
  /// Where "_Cutoff" lives in that material, found at the first write; -1 before.
  std::int32_t cutoffSlot = -1;
};

}  // namespace runner
