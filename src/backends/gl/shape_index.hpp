#pragma once
/// Where each shape drawn last frame sits among the instance batches: its batch and its record,
/// looked up by the shape's key (an address). Open addressing in one array, so that a frame that
/// looks up, adds and drops shapes allocates only when more shapes are drawn at once than ever
/// before. Only looked up, never walked: the order of the table decides nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace runner {

class ShapeIndex {
 public:
  struct Place {
    std::uint32_t batch = 0;
    std::uint32_t index = 0;
  };

  /// The shape's place, or null when it has none. Valid until the next add or drop.
  Place* find(const void* key) {
    if (table_.empty()) return nullptr;
    for (std::size_t i = home(key);; i = (i + 1) & mask()) {
      if (table_[i].key == key) return &table_[i].place;
      if (table_[i].key == nullptr) return nullptr;
    }
  }
  /// Adds a shape that has no place yet; its place is to be filled in.
  Place& add(const void* key) {
    if ((used_ + 1) * 2 > table_.size()) rehash(table_.empty() ? 64 : table_.size() * 2);
    ++used_;
    std::size_t i = home(key);
    while (table_[i].key != nullptr) i = (i + 1) & mask();
    table_[i].key = key;
    table_[i].place = {};
    return table_[i].place;
  }
  /// Drops a shape (nothing when it has no place). The entries after it in its probe run move
  /// back, so that lookups need no markers for dropped keys.
  void drop(const void* key) {
    if (table_.empty()) return;
    std::size_t i = home(key);
    while (table_[i].key != key) {
      if (table_[i].key == nullptr) return;
      i = (i + 1) & mask();
    }
    --used_;
    for (std::size_t j = (i + 1) & mask();; j = (j + 1) & mask()) {
      if (table_[j].key == nullptr) break;
      const std::size_t h = home(table_[j].key);
      // Entry j may fill the hole at i when its home does not lie in (i, j] along the ring.
      if (((j - h) & mask()) >= ((j - i) & mask())) {
        table_[i] = table_[j];
        i = j;
      }
    }
    table_[i] = {};
  }

 private:
  struct Entry {
    const void* key = nullptr;
    Place place;
  };
  std::size_t mask() const { return table_.size() - 1; }
  std::size_t home(const void* key) const {
    auto x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return static_cast<std::size_t>(x) & mask();
  }
  void rehash(std::size_t size) {
    std::vector<Entry> old(size);
    old.swap(table_);
    used_ = 0;
    for (const Entry& e : old)
      if (e.key != nullptr) add(e.key) = e.place;
  }

  std::vector<Entry> table_;
  std::size_t used_ = 0;
};

}  // namespace runner
