#include "hud/register.hpp"

namespace runner {

void registerHudTypes(TypeRegistry& /*registry*/) {}

}  // namespace runner
