// A whole frame of a course (tests/support/course_scene.hpp): a runner moving forward on a physics
// body, the HUD label that shows its distance, five trigger gates and N ground pieces, each a
// static box that fades with its own GroundDissolveController. Reports the frame time against N
// (100, 1,000, 10,000) and the heap allocations of a steady frame.
#include <benchmark/benchmark.h>

#include "support/allocation_count.hpp"
#include "support/checks.hpp"
#include "support/course_scene.hpp"
#include "support/game_setup.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <new>
#include <string>

#include "app/game_types.hpp"
#include "engine/physics.hpp"
#include "engine/time.hpp"
#include "engine/ui.hpp"
#include "host/core/host.hpp"

namespace runner {
namespace {

using bench::assetsFolder;

using course::Layout;

// RUNNER_ASSETS when set, else the assets folder of the source tree this file was built from.
// One course per size and layout, built on first use and kept: building a large course takes
// far longer than the frames measured, and Google Benchmark calls each case several times.
HostCore& course(int pieces, Layout layout) {
  static std::map<std::pair<int, Layout>, std::unique_ptr<HostCore>> courses;
  auto& slot = courses[{pieces, layout}];
  if (slot) return *slot;
  HostOptions options;
  options.assets = assetsFolder();
  slot = std::make_unique<HostCore>(course::types(), options);
  if (auto loaded = slot->loadSceneText(course::courseScene(pieces, layout)); !loaded) {
    for (const auto& e : loaded.errors()) std::fprintf(stderr, "%s\n", e.c_str());
    std::abort();
  }
  slot->run(120);  // past the start calls; the runner has landed and is running
  // Over many measured frames the runner of a long course passes 100,000 units, where the label's
  // text outgrows the string's inline room and allocates once; the label gets that room now.
  if (SceneObject* o = slot->engine().findObject("label"); o != nullptr && o->getComponent<Text>() != nullptr) {
    Text& label = *o->getComponent<Text>();
    const std::string text = label.text();
    label.setText(std::string(32, ' '));
    label.setText(text);
  }
  if (slot->logLines().count(LogLevel::Error) != 0 || slot->engine().physics() == nullptr) {
    std::fprintf(stderr, "the course scene does not run cleanly (errors or no physics)\n");
    std::abort();
  }
  return *slot;
}

void runCourse(benchmark::State& state, Layout layout) {
  const int pieces = static_cast<int>(state.range(0));
  HostCore& host = course(pieces, layout);
  long allocated = 0;
  for (auto _ : state) {
    bench::startCountingAllocations();
    host.runFrame();
    allocated += bench::stopCountingAllocations();
  }
  state.counters["allocations_per_frame"] =
      static_cast<double>(allocated) / static_cast<double>(state.iterations());
  if (allocated != 0) bench::fail(state, "a steady frame of the course allocated");
  state.counters["ns_per_piece"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * pieces,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One whole frame of the course as a stage lays it out.
void BM_CourseFrame(benchmark::State& state) { runCourse(state, Layout::Bundle); }
BENCHMARK(BM_CourseFrame)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The same with every piece at the scene's root.
void BM_CourseFrameRootPieces(benchmark::State& state) { runCourse(state, Layout::Root); }
BENCHMARK(BM_CourseFrameRootPieces)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// From the scene's text to the end of the first frame that steps the physics, as `runner sim`
// starts a course: reading and building the scene, every start call, and the first physics step
// (in frame 2: at 60 frames and 50 steps a second, frame 1 steps nothing), which files the
// scenery into the broadphase. A new host each time; the scene text is made and the host torn
// down outside the timing. `slowest_next_frame_us` is the slowest of the ten frames after those
// two, which shows whether work was only put off.
void BM_CourseStart(benchmark::State& state) {
  const int pieces = static_cast<int>(state.range(0));
  const std::string text = course::courseScene(pieces, Layout::Bundle);
  HostOptions options;
  options.assets = assetsFolder();
  double slowestNext = 0.0;
  for (auto _ : state) {
    auto host = std::make_unique<HostCore>(course::types(), options);
    if (!host->loadSceneText(text)) {
      state.SkipWithError("the course scene does not load");
      break;
    }
    host->runFrame();
    host->runFrame();
    state.PauseTiming();
    for (int i = 0; i < 10; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      host->runFrame();
      const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - t0;
      slowestNext = std::max(slowestNext, took.count());
    }
    host.reset();
    state.ResumeTiming();
  }
  state.counters["slowest_next_frame_us"] = slowestNext;
}
BENCHMARK(BM_CourseStart)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace runner

int main(int argc, char** argv) { return runner::bench::runBenchmarks(argc, argv); }
