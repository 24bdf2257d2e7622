#pragma once
// Heap allocations made between two points of a program: allocation_count.cpp replaces every
// allocation entry point the program reaches (each form of operator new, malloc, calloc,
// realloc and the aligned C allocations) to count them. The count is per thread: a thread
// counts only the allocations it makes itself, so a driver's worker threads do not blur it.
// It replaces malloc, which the sanitizers own: sanitized builds leave it out.
namespace runner::bench {

/// Starts counting this thread's allocations from zero.
void startCountingAllocations();
/// Stops counting and returns how many allocations this thread made since the start.
long stopCountingAllocations();

}  // namespace runner::bench
