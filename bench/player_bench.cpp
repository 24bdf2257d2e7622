// The player's costs: its frame step alone, and one whole frame of a stage with the player, the
// stage manager, the three cameras and N ground pieces that fade ahead of the character. Reports
// the heap allocations of a steady frame beside the times.
#include <benchmark/benchmark.h>

#include "support/allocation_count.hpp"
#include "support/checks.hpp"
#include "support/running_stage.hpp"

namespace runner {
namespace {

using bench::makeStage;
using bench::Stage;

void reportAllocations(benchmark::State& state, long allocated) {
  state.counters["allocations_per_frame"] =
      static_cast<double>(allocated) / static_cast<double>(state.iterations());
}

// The player's frame step alone, as the engine calls it, on a running character over N pieces
// (its ground ray goes through the physics world's broadphase).
void BM_PlayerFrameStep(benchmark::State& state) {
  const int pieces = static_cast<int>(state.range(0));
  Stage s = makeStage(pieces);
  Behaviour& step = *s.player;
  long allocated = 0;
  for (auto _ : state) {
    bench::startCountingAllocations();
    step.onUpdate();
    allocated += bench::stopCountingAllocations();
    s.keepOnCourse();
  }
  state.counters["pieces"] = pieces;
  reportAllocations(state, allocated);
  if (allocated != 0) bench::fail(state, "the player's frame step allocated");
}
BENCHMARK(BM_PlayerFrameStep)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kNanosecond);

// One whole frame of the stage: physics with the player's contacts, every behaviour's step, the
// sequences and delayed calls, the late steps and the engine systems.
void BM_PlayerStageFrame(benchmark::State& state) {
  const int pieces = static_cast<int>(state.range(0));
  Stage s = makeStage(pieces);
  long allocated = 0;
  for (auto _ : state) {
    bench::startCountingAllocations();
    s.host->runFrame();
    allocated += bench::stopCountingAllocations();
    s.keepOnCourse();
  }
  state.counters["pieces"] = pieces;
  reportAllocations(state, allocated);
}
BENCHMARK(BM_PlayerStageFrame)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace runner

int main(int argc, char** argv) { return runner::bench::runBenchmarks(argc, argv); }
