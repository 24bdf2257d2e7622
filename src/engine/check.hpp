#pragma once
/// `RUNNER_CHECK(condition, "what must hold")`: the engine's own invariants, the things no outside
/// input can break (outside input is answered with a `Result` instead). The check stays on in
/// release builds: a broken invariant stops the program at once, naming the file, the line, the
/// condition and the message, rather than running on with corrupted state.
///
/// The failure goes to a hook: the default one prints the line on stderr and aborts; a test may
/// install one that throws, to show that a check fires.

namespace runner {

using CheckHook = void (*)(const char* file, int line, const char* condition, const char* message);

/// Installs `hook` (nullptr restores the default) and returns the previous one. Not for use
/// while other threads run checks.
CheckHook setCheckHook(CheckHook hook);

namespace detail {
/// Calls the hook; aborts if it returns.
[[noreturn]] void checkFailed(const char* file, int line, const char* condition, const char* message);
}  // namespace detail

}  // namespace runner

#define RUNNER_CHECK(condition, message) \
  ((condition) ? static_cast<void>(0) : ::runner::detail::checkFailed(__FILE__, __LINE__, #condition, message))
