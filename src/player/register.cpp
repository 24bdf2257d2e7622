#include "player/register.hpp"

namespace runner {

void registerPlayerTypes(TypeRegistry& /*registry*/) {}

}  // namespace runner
