/*
 * Sends a failed check to one replaceable process-wide hook and makes sure control never returns
 * to the code that failed.
 */
#include "engine/check.hpp"

#include <cstdio>
#include <cstdlib>

namespace runner {

namespace {

void printAndAbort(const char* file, int line, const char* condition, const char* message) {
  std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", file, line, message, condition);
  std::abort();
}

CheckHook hook = &printAndAbort;

}  // namespace

CheckHook setCheckHook(CheckHook next) {
  CheckHook previous = hook;
  // Null is never stored, so checkFailed can call the hook without testing it.
  hook = next != nullptr ? next : &printAndAbort;
  return previous;
}

namespace detail {

void checkFailed(const char* file, int line, const char* condition, const char* message) {
  hook(file, line, condition, message);
  std::abort();
}

}  // namespace detail

}  // namespace runner
