// The shipped stage, whole: Proposal3 with the autopilot's recorded run (assets/inputs/
// goal_run.txt) replayed at 1/60 s, from the start control through the pit, the slope's flight,
// the wall and the goal to the ending. Every frame of the run counts: physics with the course's
// contacts, every behaviour, the UI, particles and animation.
#include <benchmark/benchmark.h>

#include "support/checks.hpp"
#include "support/game_setup.hpp"
#include "support/stage_without_models.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/game_types.hpp"
#include "host/core/host.hpp"
#include "host/core/input_script.hpp"
#include "stage/game_manager.hpp"

namespace runner {
namespace {

using bench::assetsFolder;
using bench::types;

const InputScript& goalRun() {
  static const InputScript script = [] {
    auto s = InputScript::load((assetsFolder() / "inputs" / "goal_run.txt").string());
    if (!s) {
      std::fprintf(stderr, "%s\n", s.message().c_str());
      std::abort();
    }
    return std::move(*s);
  }();
  return script;
}

// The frames the recorded run lasts: its last event, then the second of the ending.
std::int64_t runFrames() { return goalRun().events().back().frame + 60; }

// A fresh host at frame 0 of the stage with the recorded run queued (frame numbers in the
// script count from the scene's first frame, so every run needs a new host).
std::unique_ptr<HostCore> freshStage() {
  HostOptions options;
  options.assets = assetsFolder();
  auto host = std::make_unique<HostCore>(types(), options);
  host->script() = goalRun();
  if (auto loaded = host->loadScene("Proposal3"); !loaded) {
    for (const auto& e : loaded.errors()) std::fprintf(stderr, "%s\n", e.c_str());
    std::abort();
  }
  return host;
}

void checkCleared(HostCore& host) {
  const SceneObject* stage = host.engine().findObject("stage");
  if (stage == nullptr || !stage->getComponent<GameManager>()->stageCear) {
    std::fprintf(stderr, "the replayed run did not clear the stage\n");
    std::abort();
  }
}

// One frame of the stage per iteration, frames taken in run order; a new run is set up (outside
// the timing) whenever one ends.
void BM_StageFrame(benchmark::State& state) {
  const std::int64_t frames = runFrames();
  std::unique_ptr<HostCore> host = freshStage();
  std::int64_t frame = 0;
  for (auto _ : state) {
    host->runFrame();
    if (++frame == frames) {
      state.PauseTiming();
      checkCleared(*host);
      host = freshStage();
      frame = 0;
      state.ResumeTiming();
    }
    // The host keeps every log line (the stage manager writes one a frame); a benchmark that
    // runs for long would measure that vector's growth.
    if ((frame & 255) == 0) host->logLines().lines.clear();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StageFrame)->Unit(benchmark::kMicrosecond);

// The whole run per iteration, each frame timed on its own: the median, the 99th percentile and
// the slowest frame of the run (landings, the ending's effects and the scene's first frames
// included), and the frames simulated per second of wall time.
void BM_StageRun(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::int64_t frames = runFrames();
  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(frames) * 64);
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<HostCore> host = freshStage();
    state.ResumeTiming();
    double total = 0.0;
    for (std::int64_t i = 0; i < frames; ++i) {
      const auto begin = Clock::now();
      host->runFrame();
      const double us = std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
      micros.push_back(us);
      total += us;
    }
    state.SetIterationTime(total * 1e-6);
    state.PauseTiming();
    checkCleared(*host);
    host.reset();
    state.ResumeTiming();
  }
  std::sort(micros.begin(), micros.end());
  const auto at = [&](double q) { return micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))]; };
  double sum = 0.0;
  for (double us : micros) sum += us;
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["median_frame_us"] = at(0.5);
  state.counters["p99_frame_us"] = at(0.99);
  state.counters["slowest_frame_us"] = micros.back();
  state.counters["frames_per_s"] = static_cast<double>(micros.size()) / (sum * 1e-6);
}
BENCHMARK(BM_StageRun)->UseManualTime()->Unit(benchmark::kMillisecond);

// The stage's start: a new host loads Proposal3 (the scene, its materials, sounds, sprites and
// models, every object made) and runs its first frame. models:0 loads the stage without its
// models (stageWithoutModels), so the two differ by what reading and setting up the models costs.
void BM_StageStart(benchmark::State& state) {
  const bool models = state.range(0) != 0;
  const std::string withoutModels = models ? std::string() : bench::stageWithoutModels();
  for (auto _ : state) {
    HostOptions options;
    options.assets = assetsFolder();
    HostCore host(types(), options);
    const Result<void> loaded = models ? host.loadScene("Proposal3") : host.loadSceneText(withoutModels, "Proposal3.json");
    if (!loaded) {
      state.SkipWithError(loaded.errors().empty() ? "the stage does not load" : loaded.errors().front().c_str());
      return;
    }
    host.runFrame();
    benchmark::DoNotOptimize(host.engine().time().frameCount);
  }
}
BENCHMARK(BM_StageStart)->ArgName("models")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace runner
int main(int argc, char** argv) { return runner::bench::runBenchmarks(argc, argv); }
