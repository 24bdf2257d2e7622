/*
 * Makes the chasing zone's component known to the given type registry.
 */
#include "hazards/register.hpp"

#include "hazards/damege_zone_script.hpp"

namespace runner {

void registerHazardTypes(TypeRegistry& registry) { registry.add<DamegeZoneScript>(); }

}  // namespace runner
