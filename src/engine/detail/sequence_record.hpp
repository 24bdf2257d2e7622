#pragma once
// The engine's record of one running root sequence (private to the engine).
#include <cstddef>
#include <cstdint>

#include "engine/sequence.hpp"

namespace runner {

class Behaviour;
class Engine;

/// Records are allocated in chunks of this many, never moved, so a record's address is stable.
inline constexpr std::size_t kRecordChunk = 256;

struct SequenceRecord {
  Engine* engine = nullptr;
  Behaviour* owner = nullptr;
  Sequence::Handle root;
  /// The innermost suspended sequence: the one to resume.
  coro::coroutine_handle<> current;
  std::uint32_t generation = 1;
  bool live = false;
  bool running = false;
  /// Ended while one of its steps was running; freed when the step returns.
  bool cancelled = false;
};

}  // namespace runner
