#include "app/game_types.hpp"

#include "engine/builtin_types.hpp"

namespace runner {

void registerAllTypes(TypeRegistry& registry) {
  registerEngineTypes(registry);
}

}  // namespace runner
