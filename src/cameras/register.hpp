#pragma once
#include "engine/reflect.hpp"

namespace runner {

/// Adds the behaviours of this folder to the registry, so scenes can name them.
void registerCameraTypes(TypeRegistry& registry);

}  // namespace runner
