#pragma once
// Heap allocations made between two points of a benchmark: allocation_count.cpp replaces the
// program's global operator new to count them.
namespace runner::bench {

/// Starts counting from zero.
void startCountingAllocations();
/// Stops counting and returns how many allocations there were since the start.
long stopCountingAllocations();

}  // namespace runner::bench
