#include "engine/pooled.hpp"

#include <array>
#include <memory>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define RUNNER_POOLS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUNNER_POOLS 0
#endif
#endif
#ifndef RUNNER_POOLS
#define RUNNER_POOLS 1
#endif

namespace runner {

#if RUNNER_POOLS
namespace {

constexpr std::size_t kGrain = alignof(std::max_align_t);
constexpr std::size_t kLargestPooled = 2048;
constexpr std::size_t kChunkBytes = 64 * 1024;

// Blocks of one size: a free list of returned blocks, then the rest of the newest chunk.
struct Pool {
  struct FreeBlock {
    FreeBlock* next;
  };
  FreeBlock* free = nullptr;
  std::byte* next = nullptr;
  std::byte* end = nullptr;
  std::vector<std::unique_ptr<std::byte[]>> chunks;

  void* take(std::size_t size) {
    if (free != nullptr) {
      FreeBlock* b = free;
      free = b->next;
      return b;
    }
    if (next == end) {
      const std::size_t count = kChunkBytes / size > 0 ? kChunkBytes / size : 1;
      // operator new[] of std::byte is aligned for any object of the grain's alignment.
      chunks.push_back(std::make_unique<std::byte[]>(count * size));
      next = chunks.back().get();
      end = next + count * size;
    }
    void* p = next;
    next += size;
    return p;
  }
  void give(void* p) {
    auto* b = static_cast<FreeBlock*>(p);
    b->next = free;
    free = b;
  }
};

// Never destroyed: objects held by other statics may be freed after this file's statics are gone.
std::array<Pool, kLargestPooled / kGrain + 1>& pools() {
  static auto* all = new std::array<Pool, kLargestPooled / kGrain + 1>();
  return *all;
}

std::size_t grains(std::size_t size) { return (size + kGrain - 1) / kGrain; }

}  // namespace

void* Pooled::operator new(std::size_t size) {
  if (size > kLargestPooled || size == 0) return ::operator new(size);
  const std::size_t g = grains(size);
  return pools()[g].take(g * kGrain);
}

void Pooled::operator delete(void* p, std::size_t size) noexcept {
  if (p == nullptr) return;
  if (size > kLargestPooled || size == 0) {
    ::operator delete(p);
    return;
  }
  pools()[grains(size)].give(p);
}

#else

void* Pooled::operator new(std::size_t size) { return ::operator new(size); }
void Pooled::operator delete(void* p, std::size_t /*size*/) noexcept { ::operator delete(p); }

#endif

}  // namespace runner
