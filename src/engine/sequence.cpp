#include "engine/sequence.hpp"

#include "engine/detail/sequence_record.hpp"
#include "engine/engine.hpp"
#include "engine/pooled.hpp"

namespace runner {

// Coroutine frames come from the engine's pools by size: a sequence started in a steady frame
// reuses the frame an ended one gave back, and the frames of sequences started one after another
// lie side by side, as their owners do.
void* Sequence::promise_type::operator new(std::size_t size) { return Pooled::operator new(size); }

void Sequence::promise_type::operator delete(void* p, std::size_t size) noexcept {
  Pooled::operator delete(p, size);
}

coro::coroutine_handle<> Sequence::FinalAwaiter::await_suspend(Handle h) noexcept {
  auto& promise = h.promise();
  if (promise.continuation) {
    if (promise.record != nullptr) promise.record->current = promise.continuation;
    return promise.continuation;
  }
  return coro::noop_coroutine();
}

coro::coroutine_handle<> Sequence::await_suspend(Handle parent) noexcept {
  SequenceRecord* record = parent.promise().record;
  handle_.promise().record = record;
  handle_.promise().continuation = parent;
  if (record != nullptr) record->current = handle_;
  return handle_;
}

void Sequence::await_resume() const {
  if (handle_ && handle_.promise().error) std::rethrow_exception(handle_.promise().error);
}

}  // namespace runner
