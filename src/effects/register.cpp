/*
 * Hands each effect behaviour class to the registry it is given. The class is passed as a template
 * argument, so its header has to be included here as well. No component is created and the
 * registry is not kept.
 */
#include "effects/register.hpp"

#include "effects/auto_fade_effect.hpp"
#include "effects/auto_move_and_destroy.hpp"
#include "effects/dust_effect_controller.hpp"
#include "effects/ground_dissolve_controller.hpp"
#include "effects/hit_reaction.hpp"
#include "effects/obstacle_reaction.hpp"
#include "effects/self_destrou.hpp"
#include "effects/spone_manager_fire.hpp"
#include "effects/text_blink.hpp"

namespace runner {

void registerEffectTypes(TypeRegistry& registry) {
  registry.add<GroundDissolveController>();
  registry.add<DustEffectController>();
  registry.add<AutoMoveAndDestroy>();
  registry.add<SelfDestrou>();
  registry.add<AutoFadeEffect>();
  registry.add<TextBlink>();
  registry.add<SponeManagerFire>();
  registry.add<HitReaction>();
  registry.add<ObstacleReaction>();
}

}  // namespace runner
