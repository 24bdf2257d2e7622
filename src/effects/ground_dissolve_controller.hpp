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
/// the ramp, then or now) and those that moved, were shown again or joined since; the others leave
/// the frame steps. The result is the same as every piece computing its own in its own step: a
/// piece that moves (by code, with a parent, by physics) is told by its object and written and
/// filed again at its new z, and a new player or ramp (set through the setters, or an inspector's
/// edit) moves the piece to the schedule of those; such a change made during the frame steps, with
/// the piece's own step still to come, has that step run (Engine::stepAtItsPlace).
class GroundDissolveController : public Behaviour, private MoveListener {
 public:
  static void describe(Describe<GroundDissolveController>& d);

  /// The object the distance is measured from (the player); not tested, the scene must set it.
  void setPlayer(SceneObject* target);
  /// Distance ahead of the player up to which the cut-off is 0, world units.
  void setDisappearDistance(float distance);
  /// Length of the ramp beyond disappearDistance over which the cut-off rises to 1; a negative
  /// length reverses the ramp, 0 keeps the cut-off at 0.
  void setFadeRange(float range);

  /// An edit of its player or ramp (an inspector's) moves it to the schedule of the new ones, as
  /// the setters do.
  void fieldEdited(const FieldInfo& field) override;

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
  /// Joins the schedule of its player and ramp, when it has a forward ramp, a player and no other
  /// controller on its object; else it computes its own in every frame step.
  void schedulePiece();
  /// Leaves its schedule, back to its own frame step.
  void unschedulePiece();
  /// Its player or ramp changed: from the next frame step on it is the schedule of the new ones'.
  void rescheduled();
  void worldMoved(SceneObject& object) override;

  // Set from the scene (`describe`); changed by code only through the setters above, so that the
  // schedule follows.
  Ref<SceneObject> player;
  float disappearDistance = 10.0f;
  float fadeRange = 5.0f;

  /// The renderer's own copy of its material, null until the start step found the renderer.
  Material* material = nullptr;
  /// Where "_Cutoff" lives in that material, found at the first write; -1 before.
  std::int32_t cutoffSlot = -1;
  /// The schedule this piece is on (null: it computes its own every frame) and its place there.
  std::shared_ptr<DissolveSchedule> schedule;
  std::uint32_t member = 0;
  /// The z it is filed at in the schedule's order (NaN: not filed yet), and whether it waits to be
  /// written at the next step (joined, shown again or moved since the last one).
  float filedZ = 0.0f;
  bool queued = false;
  /// The frame in which a frame step last moved it, showed it again or gave it another player or
  /// ramp: for the rest of that frame its own step makes its cut-off, not the schedule.
  std::int64_t heldFrame = -1;
};

}  // namespace runner
