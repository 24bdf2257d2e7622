#pragma once
/// GroundDissolveController: fades a ground piece out by its distance ahead of the player.
#include <cstdint>
#include <memory>

#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/reflect.hpp"

namespace runner {

class Material;
class DissolveSchedule;

/// On a ground piece with a Renderer. Every frame turns the piece's distance ahead of the player
/// (along z only) into a cut-off in [0, 1] and writes it to "_Cutoff" of the renderer's own
/// material copy, so each piece fades on its own even when the scene shares one material.
///
/// Pieces with the same player and ramp share one schedule, kept in the order of their distance
/// along z: each frame the first of them (in creation order) does the work of all, in its own
/// frame step, and only for the pieces whose cut-off can have changed since the last frame (near
/// the ramp, then or now); the others leave the frame steps. The result is the same as every
/// piece computing its own, given what such pieces are: scenery that stays where it is, whose
/// player, distances and material no other code changes once it has started.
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
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

 private:
  friend class DissolveSchedule;
  /// This piece's work of a frame: writes the cut-off; returns the piece's z it used.
  float fade();

  /// The renderer's own copy of its material, null until the start step found the renderer.
  Material* material = nullptr;
  /// Where "_Cutoff" lives in that material, found at the first write; -1 before.
  std::int32_t cutoffSlot = -1;
  /// The schedule this piece is on (null: it computes its own every frame) and its place there.
  std::shared_ptr<DissolveSchedule> schedule;
  std::uint32_t member = 0;
};

}  // namespace runner
