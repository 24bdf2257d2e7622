#include "engine/sequence.hpp"

#include <array>
#include <cassert>
#include <new>
#include <vector>

#include "engine/detail/sequence_record.hpp"
#include "engine/engine.hpp"

namespace runner {

namespace {

// Coroutine frames are recycled through free lists by size class, so starting a sequence in a
// steady frame reuses a frame that an ended one gave back. Single-threaded, like the engine.
class FramePool {
 public:
  static constexpr std::size_t kGranule = 64;
  static constexpr std::size_t kClasses = 32;  // up to 2 KiB; larger frames go to the heap

  void* allocate(std::size_t size) {
    const std::size_t c = classOf(size);
    if (c >= kClasses) return ::operator new(size);
    auto& list = free_[c];
    if (!list.empty()) {
      void* p = list.back();
      list.pop_back();
      return p;
    }
    return ::operator new((c + 1) * kGranule);
  }

  void release(void* p, std::size_t size) noexcept {
    const std::size_t c = classOf(size);
    if (c >= kClasses) {
      ::operator delete(p);
      return;
    }
    auto& list = free_[c];
    if (list.size() == list.capacity()) {
      // Growing the list would allocate; past a generous bound frames go back to the heap.
      if (list.size() >= 4096) {
        ::operator delete(p);
        return;
      }
      try {
        list.reserve(list.empty() ? 64 : list.size() * 2);
      } catch (...) {
        ::operator delete(p);
        return;
      }
    }
    list.push_back(p);
  }

 private:
  static std::size_t classOf(std::size_t size) { return (size + kGranule - 1) / kGranule - 1; }
  std::array<std::vector<void*>, kClasses> free_;
};

// Never destroyed: an engine that lives until the program exits (a static host) gives its last
// frames back during exit, after function-local statics would already be gone.
FramePool& pool() {
  static FramePool& instance = *new FramePool;
  return instance;
}

}  // namespace

void* Sequence::promise_type::operator new(std::size_t size) { return pool().allocate(size); }

void Sequence::promise_type::operator delete(void* p, std::size_t size) noexcept {
  pool().release(p, size);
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

void WaitSeconds::await_suspend(Sequence::Handle h) const {
  SequenceRecord* record = h.promise().record;
  assert(record != nullptr && "a sequence waits only when started by Behaviour::startSequence");
  record->engine->waitSeconds(h, seconds_);
}

void NextFrame::await_suspend(Sequence::Handle h) const {
  SequenceRecord* record = h.promise().record;
  assert(record != nullptr && "a sequence waits only when started by Behaviour::startSequence");
  record->engine->waitNextFrame(h);
}

}  // namespace runner
