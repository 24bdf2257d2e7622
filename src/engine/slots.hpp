#pragma once
/// Index + generation slots: how references detect that their target is gone.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/pooled.hpp"

namespace runner {

class Trackable;

/// One slot of the table. Its address never changes while the table lives; the generation rises
/// each time the slot's target goes away, so a reference holding an older generation is stale.
struct Slot {
  Trackable* target = nullptr;
  std::uint32_t generation = 1;
};

/// Hands out stable slots and recycles them. Owned by the engine, which outlives every object.
class SlotTable {
 public:
  /// A slot pointing at `target`, with a generation no earlier reference holds.
  Slot* acquire(Trackable* target);
  /// Ends the slot's current target: every reference to it becomes missing.
  void release(Slot* slot);

 private:
  static constexpr std::size_t kChunk = 1024;
  std::vector<std::unique_ptr<Slot[]>> chunks_;
  std::size_t usedInLastChunk_ = kChunk;
  std::vector<Slot*> free_;
};

/// Base of everything a reference can point at: scene objects and components. Their memory comes
/// from the engine's pools (see Pooled).
class Trackable : public Pooled {
 public:
  Trackable() = default;
  Trackable(const Trackable&) = delete;
  Trackable& operator=(const Trackable&) = delete;
  virtual ~Trackable() = default;

  /// The slot of this target; null before the engine has registered it.
  const Slot* slot() const { return slot_; }
  std::uint32_t generation() const { return slot_ ? slot_->generation : 0; }

 private:
  friend class Engine;
  Slot* slot_ = nullptr;
};

}  // namespace runner
