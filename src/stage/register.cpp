#include "stage/register.hpp"

namespace runner {

void registerStageTypes(TypeRegistry& /*registry*/) {}

}  // namespace runner
