#pragma once
/// The engine's own component types (bodies, colliders, UI, animation, audio, particles,
/// rendering), which scene data names beside the game's behaviours.
#include "engine/reflect.hpp"

namespace runner {

void registerEngineTypes(TypeRegistry& registry);

class Engine;
/// Gives a new engine its built-in systems (UI events, particles, animation); the engine's
/// constructor calls it.
void installBuiltinSystems(Engine& engine);

}  // namespace runner
