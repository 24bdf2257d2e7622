#pragma once
/// Physics on Bullet behind the engine's PhysicsBackend.
#include <memory>

#include "engine/physics.hpp"

namespace runner {

/// A new physics world on Bullet.
std::unique_ptr<PhysicsBackend> makeBulletPhysics();

}  // namespace runner
