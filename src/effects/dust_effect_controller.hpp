#pragma once
/// DustEffectController: dust under the player's feet while it runs on the ground.
#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/reflect.hpp"

namespace runner {

class PlayerScript;
class GameManager;
class ParticleSystem;

/// Plays the dust when the running player lands and stops it when the player leaves the ground;
/// keeps it stopped before the run and for good once the stage is cleared or lost. Reads the
/// player's and the stage manager's flags and writes none. No reference is tested.
class DustEffectController : public Behaviour {
 public:
  /// Source of `start` and `isGround`.
  Ref<PlayerScript> playerScript;
  /// Source of `stageCear` and `gameOver`.
  Ref<GameManager> gameManager;
  /// The dust effect, played and stopped with its child systems.
  Ref<ParticleSystem> dustEffect;

  static void describe(Describe<DustEffectController>& d);

 protected:
  /// Records isGround and plays or stops the dust, one of the two always.
  void onStart() override;
  /// Stops the dust outside a live run; in a run, acts on a change of isGround only.
  void onUpdate() override;

 private:
  /// The run is on, the stage not cleared, the player on the ground; tested in that order and
  /// stopping at the first that fails (the stage manager is not read before the run).
  bool CanPlayDust() const;
  /// Plays the dust when CanPlayDust holds, stops it otherwise.
  void playOrStop();

  /// The value of isGround the controller last acted on.
  bool wasGrounded = false;
};

}  // namespace runner
