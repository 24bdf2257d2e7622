/*
 * Adds the attribution start-up component to the registry the caller passes in.
 */
#include "attribution/register.hpp"

#include "attribution/attribution_starter.hpp"

namespace runner {

void registerAttributionTypes(TypeRegistry& registry) { registry.add<AttributionStarter>(); }

}  // namespace runner
