#include "engine/builtin_types.hpp"

#include "engine/physics.hpp"

namespace runner {

void registerEngineTypes(TypeRegistry& registry) {
  registry.add<Rigidbody>();
  registry.add<BoxCollider>();
  registry.add<SphereCollider>();
  registry.add<CapsuleCollider>();
}

void installBuiltinSystems(Engine& /*engine*/) {}

}  // namespace runner
