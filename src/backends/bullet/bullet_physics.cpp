#include "backends/bullet/bullet_physics.hpp"

#include "backends/bullet/bullet_world.hpp"

namespace runner {

std::unique_ptr<PhysicsBackend> makeBulletPhysics() { return std::make_unique<bullet::BulletWorld>(); }

}  // namespace runner
