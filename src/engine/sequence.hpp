#pragma once
/// Timed sequences: routines that run in steps, as C++20 coroutines.
///
///   Sequence FingerTutorial::PlaySwipe() {
///     while (...) { ...; co_await NextFrame(); }
///     co_await WaitSeconds(0.5f);
///     co_await PlayDoubleTap();        // runs the nested sequence, resumes when it has ended
///   }
///
/// A sequence is started with Behaviour::startSequence, which runs its first step at once. Its
/// owner is that behaviour: hiding or destroying the owner's object ends it. Sequences are member
/// functions, never capturing lambdas (a lambda's captures would die before the sequence).
///
/// A sequence keeps copies of its by-value parameters only. A reference parameter (or a view: a
/// `std::string_view`, a span) still points into the caller and dangles as a lambda's reference
/// captures do once the caller's value is gone: take parameters by value (a Ref, a Vec3, a
/// float). `this` is safe: the owner ends its sequences before it goes. A nested sequence may
/// refer to its parent's locals, which live while the parent waits on it.
#include <cstddef>
#include <exception>
#include <utility>

#include "engine/coroutine.hpp"

namespace runner {

struct SequenceRecord;

/// The coroutine type of a timed sequence. Move-only; owns its frame until started.
class Sequence {
 public:
  struct promise_type;
  using Handle = coro::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    coro::coroutine_handle<> await_suspend(Handle h) noexcept;
    void await_resume() const noexcept {}
  };

  struct promise_type {
    /// The running root this sequence belongs to (shared by nested sequences).
    SequenceRecord* record = nullptr;
    /// The sequence waiting for this one to end, if nested.
    coro::coroutine_handle<> continuation;
    std::exception_ptr error;

    Sequence get_return_object() { return Sequence(Handle::from_promise(*this)); }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }

    /// Frames come from the engine's recycling pool: a steady frame allocates nothing.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
  };

  Sequence() = default;
  Sequence(Sequence&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Sequence& operator=(Sequence&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;
  ~Sequence() { reset(); }

  // Awaiting a sequence from another runs it as a nested sequence: it starts at once and the
  // awaiting one resumes in the same step in which the nested one ends.
  bool await_ready() const noexcept { return !handle_ || handle_.done(); }
  coro::coroutine_handle<> await_suspend(Handle parent) noexcept;
  void await_resume() const;

  /// Hands the frame over (the engine takes ownership when it starts the sequence).
  Handle release() { return std::exchange(handle_, {}); }

 private:
  explicit Sequence(Handle h) : handle_(h) {}
  void reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

/// Pauses a sequence for `seconds` of game time. Due in the first sequences phase whose time is
/// at least the request time plus `seconds`, and never in the phase that requested it.
class WaitSeconds {
 public:
  explicit WaitSeconds(float seconds) : seconds_(seconds) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const;
  void await_resume() const noexcept {}

 private:
  float seconds_;
};

/// Pauses a sequence until the next frame's sequences phase.
class NextFrame {
 public:
  NextFrame() = default;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const;
  void await_resume() const noexcept {}
};

}  // namespace runner
