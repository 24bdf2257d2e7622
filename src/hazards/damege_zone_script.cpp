#include "hazards/damege_zone_script.hpp"

#include "engine/time.hpp"
#include "player/player_script.hpp"

namespace runner {

void DamegeZoneScript::describe(Describe<DamegeZoneScript>& d) {
  d.type("DamegeZoneScript");
  d.field<&DamegeZoneScript::player>("player");
  d.field<&DamegeZoneScript::moveSpeed>("moveSpeed");
  d.field<&DamegeZoneScript::playerScript>("playerScript");
}

void DamegeZoneScript::onUpdate() {
  if (!playerScript->start) return;
  const SceneObject* character = player.get();
  if (character == nullptr) return;
  SceneObject& zone = object();
  const Vec3 own = zone.position();
  // x stays put; y follows the character every frame, so the zone rises and falls with it.
  zone.setPosition(Vec3(own.x, character->position().y, own.z + moveSpeed * time().deltaTime));
}

}  // namespace runner
