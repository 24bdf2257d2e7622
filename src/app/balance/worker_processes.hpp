#pragma once
/// Many independent jobs spread over child processes of this program, each a copy of it made by
/// fork() with everything prepared before the call (types, scene data) already in place.
///
/// Processes rather than threads: an engine is single-threaded by design, and the physics
/// library keeps process-wide counters that its worlds update unguarded, so several engines on
/// several threads of one process would race. A child shares nothing with its siblings.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/result.hpp"

namespace runner {

/// What the jobs delivered.
struct JobRecords {
  /// Record i at bytes [i × recordSize, (i + 1) × recordSize): zeros where job i delivered none.
  std::vector<std::byte> bytes;
  /// Whether job i delivered its record.
  std::vector<std::uint8_t> delivered;
  /// Why some did not: a line per worker that died or failed, or per job that threw.
  std::vector<std::string> failures;
};

/// Runs job i for i = 0 … count-1, each writing a record of `recordSize` bytes, and returns the
/// records in job order. With processes ≤ 1 every job runs here, in order; with more, job i runs
/// in child process i mod processes (jobs taken in turn, so long and short ones mix). A job must
/// depend on nothing but its number and what was prepared before the call, so the records are the
/// same for any number of processes.
/// A job that throws delivers no record, and its process goes on with the next; a child that
/// dies (killed, crashed) delivers none for the jobs it had not finished. Each is a line of
/// `failures`, never a silently shorter list. Fails with one line only when a child cannot be
/// started (the children that were started are waited for first).
/// The caller must be the only thread of the process.
Result<JobRecords> runInProcesses(int processes, int count, std::size_t recordSize,
                                  const std::function<void(int job, std::span<std::byte> record)>& job);

}  // namespace runner
