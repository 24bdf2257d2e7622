#include "tutorials/register.hpp"

namespace runner {

void registerTutorialTypes(TypeRegistry& /*registry*/) {}

}  // namespace runner
