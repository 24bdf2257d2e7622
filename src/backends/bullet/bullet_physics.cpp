#include "backends/bullet/bullet_physics.hpp"

namespace runner {

std::unique_ptr<PhysicsBackend> makeBulletPhysics() { return nullptr; }

}  // namespace runner
