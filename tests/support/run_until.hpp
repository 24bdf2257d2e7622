#pragma once
// Running a scene until something happens, with a cap so a test that waits for what never comes
// ends and fails on its next assertion instead of running on.
#include <cstdint>

#include "host/core/host.hpp"

namespace runner::test {

/// Runs frames until `done()` holds, checked before each frame, and at most `limit` frames;
/// returns how many ran (none when `done()` already holds).
template <class Done>
std::int64_t runUntil(HostCore& host, Done&& done, std::int64_t limit) {
  std::int64_t frames = 0;
  while (frames < limit && !done()) {
    host.runFrame();
    ++frames;
  }
  return frames;
}

}  // namespace runner::test
