#pragma once
// A benchmark program whose checks can fail: a benchmark that finds a broken promise (a steady
// frame that allocates) reports it through fail(), and the program then exits with status 1.
#include <benchmark/benchmark.h>

namespace runner::bench {

/// Marks the benchmark as failed with `message`; runBenchmarks will exit non-zero.
void fail(benchmark::State& state, const char* message);

/// Google Benchmark's main: runs the benchmarks the command line selects and returns 1 when one
/// of them failed (or an argument was not understood), 0 otherwise.
int runBenchmarks(int argc, char** argv);

}  // namespace runner::bench
