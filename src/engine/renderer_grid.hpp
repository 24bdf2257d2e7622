#pragma once
/// Shown renderers filed by where they stand, so that finding those that may be in view visits
/// only the ground around the view, however long the course: square columns over the ground
/// plane (x, z), each renderer in the column that holds the middle of its box, and the few whose
/// box is wider than half a column (hills, long lanes) in a list of their own that every search
/// visits. Filing, moving and dropping a renderer allocate nothing once the column it goes to
/// has been used before; a search allocates nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/view_volume.hpp"

namespace runner {

class Renderer;

class RendererGrid {
 public:
  /// Width of a column, world units.
  static constexpr float kColumn = 32.0f;

  /// Files `r` by its bounds() (it must not be filed already).
  void file(Renderer& r);
  /// Takes `r` out (nothing when it is not filed).
  void drop(Renderer& r);

  /// Appends to `out` every filed renderer whose box may show in `volume`: those of the columns
  /// that reach into the volume's extent on the ground plane, and the wide ones, each tested
  /// against the volume. The same history of filing gives the same order.
  void search(const ViewVolume& volume, std::vector<const Renderer*>& out) const;

 private:
  struct Column {
    std::int64_t key = 0;
    Renderer* first = nullptr;
    bool used = false;
  };
  static bool columnOf(const Bounds& b, std::int64_t& key, std::int32_t& x, std::int32_t& z);
  static std::int64_t keyOf(std::int32_t x, std::int32_t z) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) |
                                     static_cast<std::uint32_t>(z));
  }
  std::size_t slotOf(std::int64_t key) const;
  const Column* find(std::int64_t key) const;
  Column& findOrAdd(std::int64_t key);

  std::vector<Column> columns_;  // open addressing, a power of two long; columns are never removed
  std::size_t used_ = 0;
  std::vector<Renderer*> wide_;
};

}  // namespace runner
