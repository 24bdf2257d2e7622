// The renderer's cost: one frame of the stage drawn offscreen, mid-course (the course ahead, the
// character, its particles and the HUD), waiting until the drawing is done; and a frame of the
// long courses (tests/support/course_scene.hpp, 10,000 and 100,000 pieces) seen from a camera
// riding behind the runner, each measured frame one frame of the run further on (the frame's
// simulation is left out of the time), so that the course's pieces come into view, dissolve and
// leave it. On a machine without a GPU this is Mesa's software rasteriser. Reports the heap
// allocations of a drawn frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/game_types.hpp"
#include "backends/gl/gl_renderer.hpp"
#include "engine/log.hpp"
#include "host/core/host.hpp"
#include "host/window/offscreen.hpp"
#include "support/allocation_count.hpp"
#include "support/checks.hpp"
#include "support/course_scene.hpp"
#include "support/stage_without_models.hpp"

namespace runner {
namespace {

/// The stage at `frame` of the shipped goal run (frame 330 is on the long middle stretch), with
/// its models or as it was drawn before them.
std::unique_ptr<HostCore> stageAt(const TypeRegistry& types, std::int64_t frame, bool models) {
  HostOptions options;
  options.assets = RUNNER_SOURCE_DIR "/assets";
  auto host = std::make_unique<HostCore>(types, options);
  auto script = InputScript::load(RUNNER_SOURCE_DIR "/assets/inputs/goal_run.txt");
  if (!script) return nullptr;
  host->script() = std::move(*script);
  if (!(models ? host->loadScene("Proposal3") : host->loadSceneText(bench::stageWithoutModels(), "Proposal3.json")))
    return nullptr;
  host->run(frame);
  return host;
}

/// A renderer ready to draw in an offscreen context of its own.
struct Drawing {
  std::unique_ptr<OffscreenContext> context;  // made first and gone last: the renderer's GL objects live in it
  GlRenderer renderer;
};

/// A drawing of `width` x `height` pixels; or none, the benchmark skipped with the reason.
std::unique_ptr<Drawing> readyToDraw(benchmark::State& state, int width, int height, int samples) {
  auto context = OffscreenContext::create(width, height, GlApi::Desktop, samples);
  if (!context) {
    state.SkipWithError(context.message().c_str());
    return nullptr;
  }
  auto drawing = std::make_unique<Drawing>();
  drawing->context = std::move(*context);
  Log setup;  // a font that cannot be read would only leave the labels out of the measure
  if (const Result<void> ready = drawing->renderer.init(setup); !ready) {
    state.SkipWithError(ready.message().c_str());
    return nullptr;
  }
  return drawing;
}

void BM_DrawStageFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = width * 16 / 9;
  const int samples = static_cast<int>(state.range(1));
  TypeRegistry types;
  registerAllTypes(types);
  const std::unique_ptr<Drawing> drawing = readyToDraw(state, width, height, samples);
  if (!drawing) return;
  GlRenderer& renderer = drawing->renderer;
  std::unique_ptr<HostCore> host = stageAt(types, 330, state.range(2) != 0);
  if (!host) {
    state.SkipWithError("the stage does not load");
    return;
  }
  // Warm up: the driver compiles its shader variants on first use.
  for (int i = 0; i < 3; ++i) renderer.draw(host->engine(), width, height, 540, 960);
  drawing->context->finish();
  long allocations = 0;
  for (auto _ : state) {
    bench::startCountingAllocations();
    renderer.draw(host->engine(), width, height, 540, 960);
    allocations += bench::stopCountingAllocations();
    drawing->context->finish();
  }
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

// Width, then samples per pixel: 4 as `runner shot` and a window on a GPU draw, 0 as a window on a
// software rasteriser draws (host/core/anti_aliasing.hpp); then the stage with its models (1, as
// it ships) or without them (0, its figure and shapes).
BENCHMARK(BM_DrawStageFrame)
    ->ArgNames({"width", "samples", "models"})
    ->ArgsProduct({{540, 1080}, {4, 0}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DrawCourseFrame(benchmark::State& state) {
  constexpr int kWidth = 540, kHeight = 960;
  const std::unique_ptr<Drawing> drawing = readyToDraw(state, kWidth, kHeight, 0);
  if (!drawing) return;
  GlRenderer& renderer = drawing->renderer;
  HostOptions options;
  options.assets = RUNNER_SOURCE_DIR "/assets";
  HostCore host(course::types(), options);
  const auto pieces = static_cast<int>(state.range(0));
  if (!host.loadSceneText(course::courseScene(pieces, course::Layout::Bundle, course::Camera::Riding))) {
    state.SkipWithError("the course does not load");
    return;
  }
  // Past the start, with the runner on its way; then warmed up as the stage is.
  host.run(120);
  for (int i = 0; i < 3; ++i) renderer.draw(host.engine(), kWidth, kHeight, kWidth, kHeight);
  drawing->context->finish();
  long allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    host.runFrame();
    state.ResumeTiming();
    bench::startCountingAllocations();
    renderer.draw(host.engine(), kWidth, kHeight, kWidth, kHeight);
    allocations += bench::stopCountingAllocations();
    drawing->context->finish();
  }
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

BENCHMARK(BM_DrawCourseFrame)->ArgName("pieces")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace runner

int main(int argc, char** argv) { return runner::bench::runBenchmarks(argc, argv); }
