#pragma once
/// Many independent jobs spread over child processes of this program, each a copy of it made by
/// fork() with everything prepared before the call (types, scene data) already in place.
///
/// Processes rather than threads: an engine is single-threaded by design, and the physics
/// library keeps process-wide counters that its worlds update unguarded, so several engines on
/// several threads of one process would race. A child shares nothing with its siblings.
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/result.hpp"

namespace runner {

/// Runs job i for i = 0 … count-1, each writing a record of `recordSize` bytes, and returns the
/// records in job order (count × recordSize bytes). With processes ≤ 1 every job
/// runs here, in order; with more, job i runs in child process i mod processes (jobs taken in
/// turn, so long and short ones mix). A job must depend on nothing but its number and what was
/// prepared before the call, so the records are the same for any number of processes.
/// Fails with one line when a child cannot be started or does not deliver all of its records (it
/// crashed, or a job threw).
/// The caller must be the only thread of the process.
Result<std::vector<std::byte>> runInProcesses(int processes, int count, std::size_t recordSize,
                                              const std::function<void(int job, std::span<std::byte> record)>& job);

}  // namespace runner
