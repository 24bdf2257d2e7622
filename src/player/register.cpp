/*
 * Adds the player's script type to the registry passed in.
 */
#include "player/register.hpp"

#include "player/player_script.hpp"

namespace runner {

void registerPlayerTypes(TypeRegistry& registry) { registry.add<PlayerScript>(); }

}  // namespace runner
