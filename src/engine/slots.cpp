/*
 * Reuses released slots first, then carves new ones from fixed-size chunks that never move.
 */
#include "engine/slots.hpp"

namespace runner {

Slot* SlotTable::acquire(Trackable* target) {
  Slot* slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    // The count starts at kChunk, so the very first carve allocates a chunk.
    if (usedInLastChunk_ == kChunk) {
      chunks_.push_back(std::make_unique<Slot[]>(kChunk));
      usedInLastChunk_ = 0;
    }
    slot = &chunks_.back()[usedInLastChunk_++];
  }
  slot->target = target;
  return slot;
}

void SlotTable::release(Slot* slot) {
  slot->target = nullptr;
  // Raised before reuse, so old references cannot match the next target.
  ++slot->generation;
  free_.push_back(slot);
}

}  // namespace runner
