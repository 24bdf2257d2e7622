#include "attribution/register.hpp"

namespace runner {

void registerAttributionTypes(TypeRegistry& /*registry*/) {}

}  // namespace runner
