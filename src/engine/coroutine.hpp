#pragma once
// The one place that picks the coroutine header, so that a toolchain with only the experimental
// header can be served by changing this file alone.
#if __has_include(<coroutine>)
#include <coroutine>
namespace runner::coro {
using std::coroutine_handle;
using std::noop_coroutine;
using std::suspend_always;
}  // namespace runner::coro
#else
#include <experimental/coroutine>
namespace runner::coro {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
}  // namespace runner::coro
#endif
