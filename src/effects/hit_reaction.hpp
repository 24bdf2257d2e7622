#pragma once
/// HitReaction: the character staggers for as long as an obstacle's slow-down lasts.
#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/reflect.hpp"

namespace runner {

class PlayerScript;
class Renderer;

/// On the character, beside its PlayerScript; presentation only (it reads the player's flags and
/// writes none, nor any animation parameter). While the slow-down after an obstacle hit runs
/// (`leaningBack`), the stagger rises to 1 within `riseTime`; after it, it falls back to 0 within
/// `fallTime`. The value is written as the float "_Stumble" of the character's own material,
/// which the figure is posed by. A character that is down shows no stagger.
class HitReaction : public Behaviour {
 public:
  /// Source of `leaningBack` and `MissCollision`; not tested, the scene must set it.
  Ref<PlayerScript> playerScript;
  /// The renderer whose material carries the stagger; not tested, the scene must set it.
  Ref<Renderer> body;
  /// Seconds from standing to the full stagger.
  float riseTime = 0.08f;
  /// Seconds from the full stagger back to standing.
  float fallTime = 0.3f;

  static void describe(Describe<HitReaction>& d);

 protected:
  void onUpdate() override;

 private:
  /// How far the character is staggered, 0 to 1.
  float stumble = 0.0f;
};

}  // namespace runner
