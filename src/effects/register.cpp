#include "effects/register.hpp"

namespace runner {

void registerEffectTypes(TypeRegistry& /*registry*/) {}

}  // namespace runner
