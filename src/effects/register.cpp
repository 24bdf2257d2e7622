#include "effects/register.hpp"

#include "effects/auto_move_and_destroy.hpp"
#include "effects/spone_manager_fire.hpp"

namespace runner {

void registerEffectTypes(TypeRegistry& registry) {
  registry.add<AutoMoveAndDestroy>();
  registry.add<SponeManagerFire>();
}

}  // namespace runner
