#pragma once
/// Physics on Bullet behind the engine's PhysicsBackend.
#include <cstdint>
#include <memory>

#include "engine/physics.hpp"

namespace runner {

/// A new physics world on Bullet. The first call routes Bullet's heap allocations through a
/// counter (see bulletAllocationCount), before Bullet has allocated anything.
std::unique_ptr<PhysicsBackend> makeBulletPhysics();

/// Heap allocations Bullet has made so far in this process, for benchmarks that check a steady
/// step allocates nothing. Counts from the first makeBulletPhysics call.
std::uint64_t bulletAllocationCount();

}  // namespace runner
