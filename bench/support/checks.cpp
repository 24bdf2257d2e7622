/*
 * Keeps one tally of failed checks for the whole program, which fail() raises and runBenchmarks
 * turns into the exit status once the benchmarks have run.
 */
#include "support/checks.hpp"

#include <cstdio>

namespace runner::bench {

namespace {
int failures = 0;
}

void fail(benchmark::State& state, const char* message) {
  // Counted here because SkipWithError alone does not change the exit status.
  ++failures;
  state.SkipWithError(message);
}

int runBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (failures > 0) std::fprintf(stderr, "%d benchmark check(s) failed\n", failures);
  return failures > 0 ? 1 : 0;
}

}  // namespace runner::bench
