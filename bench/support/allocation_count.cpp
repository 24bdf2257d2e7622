/*
 * Puts the C allocation functions and the global operator new in front of glibc's allocator, so
 * that a request passes through note() before it is served. note() adds to a per-thread tally only
 * while that thread's flag is up: startCountingAllocations zeroes the tally and raises the flag,
 * stopCountingAllocations lowers it and returns the tally. Every block comes from the one glibc
 * heap, so each form of free and delete here ends in the same __libc_free.
 */
#include "support/allocation_count.hpp"

#include <malloc.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#error "the allocation counter replaces malloc, which AddressSanitizer owns: leave it out of sanitized builds"
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#error "the allocation counter replaces malloc, which AddressSanitizer owns: leave it out of sanitized builds"
#endif
#endif

// The C library's own allocator under its internal names: the replacements below count, then
// hand the request on. glibc documents replacing malloc this way, and routes its own internal
// allocations (strdup, fopen, …) through the replacement too.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
}

namespace {

// Per thread, and trivially initialised, so that reading them never allocates (the program's
// own thread-local storage is set up before any of its code runs).
thread_local bool counting = false;
// Counts requests, not live blocks: no free lowers it, and it keeps its value after a stop until
// the next start.
thread_local long allocations = 0;

// Runs before the allocation is tried, so a request that then fails is counted as well.
void note() {
  if (counting) ++allocations;
}

// Raises a small alignment to that of max_align_t (where that is 16, a request for 8 gets 16) and
// a size of 0 to 1, since operator new owes its caller a real block even for an empty request. It
// does not count: callers run note() first.
void* allocateAligned(std::size_t alignment, std::size_t size) {
  return __libc_memalign(alignment < alignof(std::max_align_t) ? alignof(std::max_align_t) : alignment,
                         size == 0 ? 1 : size);
}

void* newOrThrow(std::size_t size) {
  note();
  // Goes to __libc_malloc rather than malloc, whose replacement would count the same request a
  // second time.
  if (void* p = __libc_malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* newAlignedOrThrow(std::size_t size, std::align_val_t alignment) {
  note();
  if (void* p = allocateAligned(static_cast<std::size_t>(alignment), size)) return p;
  throw std::bad_alloc();
}

}  // namespace

// The C allocation functions.
extern "C" {
void* malloc(std::size_t size) noexcept {
  note();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  note();
  return __libc_calloc(count, size);
}
// One call counts as one, whether the block grows in place, moves or shrinks.
void* realloc(void* p, std::size_t size) noexcept {
  note();
  return __libc_realloc(p, size);
}
void free(void* p) noexcept { __libc_free(p); }
void* memalign(std::size_t alignment, std::size_t size) noexcept {
  note();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  note();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  note();
  // Both tests are needed: with 8-byte pointers, 24 is a multiple of 8 but 24 & 23 is 16, so it is
  // refused, while 16 & 15 is 0 and passes. Failures come back as the return value, with *out left
  // untouched.
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
}

// Every form of operator new. The deletes free through the C library, which owns all of it.
void* operator new(std::size_t size) { return newOrThrow(size); }
void* operator new[](std::size_t size) { return newOrThrow(size); }
// Reports failure as null, so it cannot share newOrThrow.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  note();
  return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  note();
  return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t alignment) { return newAlignedOrThrow(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return newAlignedOrThrow(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  note();
  return allocateAligned(static_cast<std::size_t>(alignment), size);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  note();
  return allocateAligned(static_cast<std::size_t>(alignment), size);
}

// The size and alignment passed to the other forms are ignored: glibc finds a block's extent from
// the pointer alone, aligned blocks included.
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(p); }

namespace runner::bench {

// Pairs do not nest: a second start discards the count so far.
void startCountingAllocations() {
  allocations = 0;
  counting = true;
}

long stopCountingAllocations() {
  counting = false;
  return allocations;
}

}  // namespace runner::bench
