/*
 * Moves one stagger value up or down by the frame time and copies it to the material the body is
 * drawn with.
 */
#include "effects/hit_reaction.hpp"

#include <algorithm>

#include "engine/assets.hpp"
#include "engine/rendering.hpp"
#include "engine/time.hpp"
#include "player/player_script.hpp"

namespace runner {

void HitReaction::describe(Describe<HitReaction>& d) {
  d.type("HitReaction");
  d.field<&HitReaction::playerScript>("playerScript");
  d.field<&HitReaction::body>("body");
  d.field<&HitReaction::riseTime>("riseTime");
  d.field<&HitReaction::fallTime>("fallTime");
  d.state<&HitReaction::stumble>("stumble");
}

void HitReaction::onUpdate() {
  static const PropertyId kStumble = PropertyId::of("_Stumble");
  const PlayerScript& player = *playerScript;
  const bool hit = player.leaningBack && !player.MissCollision;
  const float dt = time().deltaTime;
  // Each frame moves the value by its share of the full time: 0.016 s at a riseTime of 0.08 adds
  // 0.2. A time of 0 or less jumps to the end, which also avoids dividing by zero.
  if (hit)
    stumble = riseTime > 0.0f ? std::min(stumble + dt / riseTime, 1.0f) : 1.0f;
  else
    stumble = fallTime > 0.0f ? std::max(stumble - dt / fallTime, 0.0f) : 0.0f;
  // The character's own material is made only once there is a stagger to show.
  Renderer& drawn = *body;
  const Material* worn = drawn.drawnMaterial();
  // An unchanged value is not written again.
  if (worn == nullptr || worn->getFloat(kStumble) != stumble) drawn.material().setFloat(kStumble, stumble);
}

}  // namespace runner
