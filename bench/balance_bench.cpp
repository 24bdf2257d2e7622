// Balance runs of the shipped stage: one run at a time on one core, a thousand runs spread over
// worker processes as `runner balance` plays them, and a sweep's grid against as many unswept
// runs. A run is the whole stage from its first frame to the outcome on screen (the goal text, or
// the restart control), with a fresh host.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/game_setup.hpp"
#include "app/balance/balance_runs.hpp"
#include "app/balance/sweep.hpp"
#include "app/game_types.hpp"

namespace runner {
namespace {

using bench::assetsFolder;
using bench::types;

/// Proposal3 at its own difficulty, played by the "average" skill.
BalancePlan averageAtOne(int runs) {
  BalancePlan plan;
  plan.difficulties = {1.0f};
  plan.skills = {findSkillLevel("average")};
  plan.runs = runs;
  return plan;
}

BalanceResults prepared(const BalancePlan& plan) {
  Result<BalanceResults> results = prepareBalance(types(), assetsFolder(), plan);
  if (!results) {
    std::fprintf(stderr, "%s\n", results.errors().empty() ? "the stage cannot be played" : results.errors()[0].c_str());
    std::abort();
  }
  return std::move(*results);
}

// One run per iteration, here in this process (a different person each time).
void BM_BalanceRun(benchmark::State& state) {
  const BalanceResults results = prepared(averageAtOne(1));
  int run = 0;
  for (auto _ : state) {
    const Autopilot::Skill skill = drawSkill(*results.plan.skills[0], results.plan.seed, run++);
    BalanceRun r = playBalanceRun(types(), assetsFolder(), results.plan, results.stages[0], skill);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BalanceRun)->Unit(benchmark::kMillisecond);

/// CPU seconds used by this process and its finished children so far.
double cpuSeconds() {
  double total = 0.0;
  for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage use{};
    getrusage(who, &use);
    total += static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
             1e-6 * static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec);
  }
  return total;
}

// 1,000 runs over `jobs` worker processes, as `runner balance --runs 1000 --jobs N` plays them
// (without writing the report). `cpu_ms_per_run` counts the workers' CPU time too: on a busy
// machine wall time grows while it stays put.
void BM_BalanceThousandRuns(benchmark::State& state) {
  BalanceResults results = prepared(averageAtOne(1000));
  const int jobs = static_cast<int>(state.range(0));
  const double cpuBefore = cpuSeconds();
  for (auto _ : state) {
    if (auto played = playBalance(types(), assetsFolder(), jobs, results); !played)
      state.SkipWithError(played.message().c_str());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  state.counters["cpu_ms_per_run"] =
      1000.0 * (cpuSeconds() - cpuBefore) / static_cast<double>(state.iterations() * 1000);
}
BENCHMARK(BM_BalanceThousandRuns)->ArgName("jobs")->Arg(1)->Arg(15)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

/// Four difficulties and all four skills, `runs` each; with `swept`, at ten values of the main
/// camera's field of view, which the headless runs never look through: every value plays the
/// same games, so the sweep's own cost is all that differs from the unswept plan.
BalancePlan grid(int runs, bool swept) {
  BalancePlan plan;
  plan.difficulties = {1.0f, 1.5f, 2.0f, 5.0f};
  for (const char* skill : {"perfect", "sharp", "average", "clumsy"}) plan.skills.push_back(findSkillLevel(skill));
  plan.runs = runs;
  if (swept) {
    auto field = readSweptField("mainCamera.Camera.fieldOfView=50:59:1");
    if (!field) std::abort();
    plan.sweep.fields.push_back(std::move(*field));
  }
  return plan;
}

// 16,000 runs as `runner balance` plays them on every core, from the loading of the stages to the
// last run: the grid of 10 values × 4 difficulties × 4 skills × 100 runs (arg 1), or the same
// number of runs unswept, 1,000 per difficulty and skill (arg 0).
void BM_BalanceSweepOverhead(benchmark::State& state) {
  const bool swept = state.range(0) != 0;
  const BalancePlan plan = grid(swept ? 100 : 1000, swept);
  const double cpuBefore = cpuSeconds();
  std::size_t runs = 0;
  for (auto _ : state) {
    BalanceResults results = prepared(plan);
    if (auto played = playBalance(types(), assetsFolder(), 15, results); !played)
      state.SkipWithError(played.message().c_str());
    runs += results.runs.size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(runs));
  state.counters["cpu_ms_per_run"] = 1000.0 * (cpuSeconds() - cpuBefore) / static_cast<double>(runs);
}
BENCHMARK(BM_BalanceSweepOverhead)->ArgName("swept")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace runner

BENCHMARK_MAIN();
