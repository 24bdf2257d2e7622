/*
 * Hashes ground columns into an open-addressed table and threads the renderers of a column into a
 * doubly linked list through their own fields. Filing reads the box already stored in the renderer
 * and notes on it where it went; dropping relies on those notes alone, so the box may change in
 * between, but a filed renderer must be dropped before it is filed again. Searching tests the wide
 * list first, then either looks up the columns near the view or walks the whole table.
 */
#include "engine/renderer_grid.hpp"

#include <cmath>

#include "engine/rendering.hpp"

namespace runner {
namespace {

constexpr float kLimit = 2.0e9f;  // column numbers stay well inside 32 bits

// The x number sits in the upper half of the key, while slotOf keeps only low bits. Without this
// folding, columns with equal z would all start at the same slot.
std::uint64_t mix(std::int64_t key) {
  auto x = static_cast<std::uint64_t>(key);
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return x;
}

}  // namespace

bool RendererGrid::columnOf(const Bounds& b, std::int64_t& key, std::int32_t& x, std::int32_t& z) {
  // Boxes wider than half a column, and any whose numbers are not finite, go with the wide ones.
  if (!(b.halfExtent.x <= 0.5f * kColumn && b.halfExtent.z <= 0.5f * kColumn)) return false;
  // Rounding down keeps columns equal in width across zero: x = -1 gives column -1, where
  // truncation would give 0.
  const float cx = std::floor(b.center.x / kColumn), cz = std::floor(b.center.z / kColumn);
  // Must come before the casts, since converting an out-of-range float to an integer is undefined;
  // the negated form turns away NaN too.
  if (!(std::abs(cx) < kLimit && std::abs(cz) < kLimit)) return false;
  x = static_cast<std::int32_t>(cx);
  z = static_cast<std::int32_t>(cz);
  key = keyOf(x, z);
  return true;
}

// The mask works as a remainder because the length is a power of two. The table must not be empty.
std::size_t RendererGrid::slotOf(std::int64_t key) const {
  return static_cast<std::size_t>(mix(key)) & (columns_.size() - 1);
}

const RendererGrid::Column* RendererGrid::find(std::int64_t key) const {
  if (columns_.empty()) return nullptr;
  // Ends because findOrAdd keeps at least half the slots unused.
  for (std::size_t i = slotOf(key);; i = (i + 1) & (columns_.size() - 1)) {
    if (!columns_[i].used) return nullptr;
    if (columns_[i].key == key) return &columns_[i];
  }
}

RendererGrid::Column& RendererGrid::findOrAdd(std::int64_t key) {
  if (const Column* c = find(key)) return const_cast<Column&>(*c);
  // With 256 slots the 128th column still fits; the 129th doubles the table to 512.
  if ((used_ + 1) * 2 > columns_.size()) {
    std::vector<Column> old(columns_.empty() ? 256 : columns_.size() * 2);
    old.swap(columns_);
    for (const Column& c : old) {
      if (!c.used) continue;
      // The mask has changed with the length, so each key's slot is worked out anew.
      std::size_t i = slotOf(c.key);
      while (columns_[i].used) i = (i + 1) & (columns_.size() - 1);
      columns_[i] = c;
    }
  }
  ++used_;
  std::size_t i = slotOf(key);
  while (columns_[i].used) i = (i + 1) & (columns_.size() - 1);
  columns_[i] = {key, nullptr, true};
  return columns_[i];
}

void RendererGrid::file(Renderer& r) {
  std::int32_t x = 0, z = 0;
  std::int64_t key = 0;
  if (!columnOf(r.bounds_, key, x, z)) {
    r.filed_ = Renderer::Filed::Wide;
    r.gridIndex_ = static_cast<std::uint32_t>(wide_.size());
    wide_.push_back(&r);
    return;
  }
  Column& c = findOrAdd(key);
  r.filed_ = Renderer::Filed::Column;
  // The key is kept, not a pointer, because growth moves the columns.
  r.column_ = key;
  r.columnPrev_ = nullptr;
  r.columnNext_ = c.first;
  if (c.first != nullptr) c.first->columnPrev_ = &r;
  c.first = &r;
}

void RendererGrid::drop(Renderer& r) {
  if (r.filed_ == Renderer::Filed::Wide) {
    // The last entry fills the hole, so its index must follow it.
    Renderer* last = wide_.back();
    wide_[r.gridIndex_] = last;
    last->gridIndex_ = r.gridIndex_;
    wide_.pop_back();
  } else if (r.filed_ == Renderer::Filed::Column) {
    if (r.columnPrev_ != nullptr) r.columnPrev_->columnNext_ = r.columnNext_;
    else const_cast<Column*>(find(r.column_))->first = r.columnNext_;
    if (r.columnNext_ != nullptr) r.columnNext_->columnPrev_ = r.columnPrev_;
    r.columnPrev_ = r.columnNext_ = nullptr;
  }
  r.filed_ = Renderer::Filed::No;
}

void RendererGrid::search(const ViewVolume& volume, std::vector<const Renderer*>& out) const {
  const auto take = [&](const Renderer* r) {
    if (volume.mayShow(r->bounds_)) out.push_back(r);
  };
  for (const Renderer* r : wide_) take(r);
  if (used_ == 0) return;
  // The columns whose middles' boxes may reach into the extent: a box filed in a column lies
  // within half a column of it on every side.
  const Bounds& e = volume.extent();
  const float reach = 0.5f * kColumn;
  // A view from -40 to 40 covers columns floor(-56 / 32) = -2 to floor(56 / 32) = 1.
  const float x0 = std::floor((e.center.x - e.halfExtent.x - reach) / kColumn),
              x1 = std::floor((e.center.x + e.halfExtent.x + reach) / kColumn),
              z0 = std::floor((e.center.z - e.halfExtent.z - reach) / kColumn),
              z1 = std::floor((e.center.z + e.halfExtent.z + reach) / kColumn);
  const double area = (static_cast<double>(x1) - x0 + 1.0) * (static_cast<double>(z1) - z0 + 1.0);
  const bool inRange = std::abs(x0) < kLimit && std::abs(x1) < kLimit && std::abs(z0) < kLimit && std::abs(z1) < kLimit;
  // Lookups are used only when they number no more than the table's slots; NaN fails the test and
  // takes the full walk.
  if (!inRange || !(area <= static_cast<double>(columns_.size()))) {
    // A view wider than the ground in use (or without bounds): every column, in table order.
    for (const Column& c : columns_)
      if (c.used)
        for (const Renderer* r = c.first; r != nullptr; r = r->columnNext_) take(r);
    return;
  }
  for (auto x = static_cast<std::int32_t>(x0); x <= static_cast<std::int32_t>(x1); ++x)
    for (auto z = static_cast<std::int32_t>(z0); z <= static_cast<std::int32_t>(z1); ++z)
      if (const Column* c = find(keyOf(x, z)))
        for (const Renderer* r = c->first; r != nullptr; r = r->columnNext_) take(r);
}

}  // namespace runner
