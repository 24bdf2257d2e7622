// The engine's own costs: a behaviour's frame step, a sequence resume, the allocations of a
// steady frame (which must be none), and the loader's check of a scene's start.
#include <benchmark/benchmark.h>

#include "support/allocation_count.hpp"
#include "support/checks.hpp"


#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/builtin_types.hpp"
#include "engine/scene/loader.hpp"
#include "engine/sequence.hpp"
#include "host/core/host.hpp"
#include "support/hostile_scenes.hpp"

namespace runner {
namespace {

class Counter : public Behaviour {
 public:
  float value = 0;
  static void describe(Describe<Counter>& d) { d.type("Counter"); }
  void onUpdate() override { value += time().deltaTime; }
};

class Ticker : public Behaviour {
 public:
  int ticks = 0;
  static void describe(Describe<Ticker>& d) { d.type("Ticker"); }
  void onStart() override { startSequence(Tick()); }
  Sequence Tick() {
    for (;;) {
      ++ticks;
      co_await NextFrame();
    }
  }
};

std::unique_ptr<HostCore> makeHost(TypeRegistry& types, int behaviours, bool sequences) {
  HostOptions options;
  options.physics = false;
  auto host = std::make_unique<HostCore>(types, options);
  std::string json = R"({"objects": [)";
  for (int i = 0; i < behaviours; ++i) {
    if (i) json += ',';
    json += R"({"id": "o)" + std::to_string(i) + R"(", "components": [{"type": ")" +
            (sequences ? "Ticker" : "Counter") + R"("}]})";
  }
  json += "]}";
  if (!host->loadSceneText(json)) std::abort();
  host->run(3);  // past the start calls
  return host;
}

TypeRegistry& types() {
  static TypeRegistry t = [] {
    TypeRegistry r;
    registerEngineTypes(r);
    r.add<Counter>();
    r.add<Ticker>();
    return r;
  }();
  return t;
}

// Time per behaviour per frame: one frame of N trivial behaviours, divided by N.
void BM_BehaviourStep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto host = makeHost(types(), n, false);
  for (auto _ : state) host->runFrame();
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["ns_per_behaviour"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BehaviourStep)->Arg(100)->Arg(1000)->Arg(10000);

// Time per sequence resume: N sequences each waiting for the next frame.
void BM_SequenceResume(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto host = makeHost(types(), n, true);
  for (auto _ : state) host->runFrame();
  state.counters["ns_per_resume"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SequenceResume)->Arg(1000);

// A steady frame (behaviours and sequences running) performs no heap allocation.
void BM_SteadyFrameAllocations(benchmark::State& state) {
  auto host = makeHost(types(), 1000, true);
  auto counters = makeHost(types(), 1000, false);
  long total = 0, frames = 0;
  for (auto _ : state) {
    bench::startCountingAllocations();
    host->runFrame();
    counters->runFrame();
    total += bench::stopCountingAllocations();
    ++frames;
  }
  state.counters["allocations_per_frame"] = static_cast<double>(total) / static_cast<double>(frames);
  if (total != 0) bench::fail(state, "a steady frame allocated");
}
BENCHMARK(BM_SteadyFrameAllocations);

// Reading and checking a file of N copies of a template of 64 large static boxes that overlap one
// another and the next copies, with one body (tests/support/hostile_scenes.hpp): the start check
// never weighs scenery against scenery, so the time grows as the file does.
void BM_SceneryCopiesCheck(benchmark::State& state) {
  const std::string text = test::sceneryCopies(static_cast<int>(state.range(0)), 64);
  SceneLoader loader(types(), "assets");
  for (auto _ : state) {
    auto scene = loader.loadText(text, "scenery.json");
    if (!scene) bench::fail(state, "the scenery copies were refused");
    benchmark::DoNotOptimize(scene);
  }
  state.counters["colliders"] = static_cast<double>(state.range(0) * 64);
}
BENCHMARK(BM_SceneryCopiesCheck)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace runner

int main(int argc, char** argv) { return runner::bench::runBenchmarks(argc, argv); }
