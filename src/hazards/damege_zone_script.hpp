#pragma once
/// DamegeZoneScript: moves the chasing damage zone along the course once the run is on.
#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/reflect.hpp"

namespace runner {

class PlayerScript;

/// On the damage zone's object. While the player's `start` is true, creeps forward along +z at
/// `moveSpeed` per second and takes the character's height; it deals no harm itself (the player
/// does, inside the zone's "DamageZoneArea" trigger).
class DamegeZoneScript : public Behaviour {
 public:
  /// The player character whose height the zone follows; tested for missing each frame.
  Ref<SceneObject> player;
  /// Forward speed of the zone, world units per second.
  float moveSpeed = 0.5f;
  /// Source of `start`; not tested, the scene must set it.
  Ref<PlayerScript> playerScript;

  static void describe(Describe<DamegeZoneScript>& d);

 protected:
  /// Advances the zone while the run is on.
  void onUpdate() override;
};

}  // namespace runner
