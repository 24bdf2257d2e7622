#pragma once
/// Memory by size for what the engine makes many of: scene objects, components and materials.
#include <cstddef>

namespace runner {

/// A base that gives a class the engine's pooled memory. Objects of one size come from the same
/// pool, packed in the order they were made, so that a frame walking a course's pieces (their
/// behaviours, objects and materials, each kind made piece after piece) reads memory in order
/// instead of hopping between heap blocks scattered among each piece's other parts. A freed block
/// is reused by the next object of its size; pools keep their memory for the program's life.
/// Sanitizer builds take every object from the heap, so that use after free is still caught.
struct Pooled {
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;
};

}  // namespace runner
