#pragma once
/// Every component type a scene may name: the engine's and the game's.
#include "engine/reflect.hpp"

namespace runner {

/// Registers the engine's types and every game behaviour.
void registerAllTypes(TypeRegistry& registry);

}  // namespace runner
