#include "backends/bullet/bullet_physics.hpp"

#include <atomic>
#include <cstdlib>

#include "backends/bullet/bullet_world.hpp"

namespace runner {

namespace {

std::atomic<std::uint64_t> allocations{0};

void* countedAlignedAlloc(std::size_t size, int alignment) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  void* p = nullptr;
  const std::size_t align = alignment < static_cast<int>(sizeof(void*)) ? sizeof(void*) : static_cast<std::size_t>(alignment);
  return posix_memalign(&p, align, size == 0 ? 1 : size) == 0 ? p : nullptr;
}

void* countedAlloc(std::size_t size) { return countedAlignedAlloc(size, 16); }

void countedFree(void* p) { std::free(p); }

}  // namespace

std::unique_ptr<PhysicsBackend> makeBulletPhysics() {
  // Installed once, before the first world: memory from Bullet's default allocator must never
  // reach these functions' free, nor the reverse.
  static const bool installed = [] {
    btAlignedAllocSetCustomAligned(countedAlignedAlloc, countedFree);
    btAlignedAllocSetCustom(countedAlloc, countedFree);
    return true;
  }();
  (void)installed;
  return std::make_unique<bullet::BulletWorld>();
}

std::uint64_t bulletAllocationCount() { return allocations.load(std::memory_order_relaxed); }

}  // namespace runner
