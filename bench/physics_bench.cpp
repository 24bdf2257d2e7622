// One fixed physics step on Bullet: one body running circles over a floor of N static boxes
// (1 m each, in a square), through 20 trigger volumes spaced around its circle; and the heap
// allocations of such a step once every pair on the circle has been met.
// support/allocation_count counts every heap allocation, the project's and Bullet's alike.
#include <benchmark/benchmark.h>

#include "support/allocation_count.hpp"
#include "support/checks.hpp"

#include <cstdint>

#include "support/circle_course.hpp"

namespace runner {
namespace {

using bench::Build;
using bench::Course;
using bench::Lap;

void BM_PhysicsStep(benchmark::State& state) {
  Course course(static_cast<int>(state.range(0)));
  Lap lap(course);
  for (int i = 0; i < 100; ++i) lap.step();  // landed and running
  lap.resetHeard();
  for (auto _ : state) lap.step();
  state.counters["events/step"] = benchmark::Counter(static_cast<double>(lap.heard()), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_PhysicsStep)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The 1,000-box step for each way of building the runner, with the heap allocations per step
// once every pair on the circle has been met (reported, not required: a compound's pairs
// allocate as they are made again).
void BM_PhysicsStepBody(benchmark::State& state) {
  Course course(1000, static_cast<Build>(state.range(0)));
  Lap lap(course);
  for (int i = 0; i < 1000; ++i) lap.step();
  lap.resetHeard();
  bench::startCountingAllocations();
  for (auto _ : state) lap.step();
  const long total = bench::stopCountingAllocations();
  state.counters["events/step"] = benchmark::Counter(static_cast<double>(lap.heard()), benchmark::Counter::kAvgIterations);
  state.counters["allocations/step"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_PhysicsStepBody)
    ->ArgName("build")
    ->Arg(static_cast<std::int64_t>(Build::Centred))
    ->Arg(static_cast<std::int64_t>(Build::WithACentre))
    ->Arg(static_cast<std::int64_t>(Build::TwoColliders))
    ->Unit(benchmark::kMicrosecond);

// After a few laps every pair the circle meets has been made once, and Bullet recycles them: a
// step then allocates nothing, neither in the project's code nor in Bullet.
void BM_SteadyStepAllocations(benchmark::State& state) {
  Course course(1000);
  Lap lap(course);
  for (int i = 0; i < 1000; ++i) lap.step();
  long total = 0;
  std::int64_t steps = 0;
  for (auto _ : state) {
    bench::startCountingAllocations();
    for (int i = 0; i < 1000; ++i) lap.step();
    total += bench::stopCountingAllocations();
    steps += 1000;
  }
  state.counters["allocations_per_step"] = static_cast<double>(total) / static_cast<double>(steps);
  if (total != 0) bench::fail(state, "a steady step allocated");
}

BENCHMARK(BM_SteadyStepAllocations)->Iterations(5)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace runner

int main(int argc, char** argv) { return runner::bench::runBenchmarks(argc, argv); }
