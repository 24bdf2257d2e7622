// A whole frame of a course: a runner moving forward on a physics body, the HUD label that shows
// its distance, and N ground pieces, each a static box that fades with its own
// GroundDissolveController. Reports the frame time against N (100, 1,000, 10,000) and the heap
// allocations of a steady frame.
#include <benchmark/benchmark.h>

#include "support/allocation_count.hpp"
#include "support/checks.hpp"


#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <new>
#include <string>

#include "app/game_types.hpp"
#include "backends/headless/host.hpp"
#include "engine/physics.hpp"
#include "engine/time.hpp"
#include "engine/ui.hpp"

namespace runner {
namespace {

constexpr float kPieceLength = 2.0f;

// Runs its body forward at a steady speed, keeping what gravity does to y; back to the start of
// the course when it reaches the end, so that every frame measured is a frame on the course.
class BenchRunner : public Behaviour {
 public:
  float speed = 10.0f;
  float courseEnd = 0.0f;
  static void describe(Describe<BenchRunner>& d) {
    d.type("BenchRunner");
    d.field<&BenchRunner::speed>("speed");
    d.field<&BenchRunner::courseEnd>("courseEnd");
  }
  void onStart() override { body = getComponent<Rigidbody>(); }
  void onUpdate() override {
    const Vec3 v = body->velocity();
    body->setVelocity(Vec3(0.0f, v.y, speed));
    if (object().position().z > courseEnd) object().setPosition(Vec3(0.0f, 1.0f, 0.0f));
  }

 private:
  Ref<Rigidbody> body;
};

// A HUD label showing the runner's distance, written every frame into the label's own storage.
class DistanceLabel : public Behaviour {
 public:
  Ref<SceneObject> runner;
  static void describe(Describe<DistanceLabel>& d) {
    d.type("DistanceLabel");
    d.field<&DistanceLabel::runner>("runner");
  }
  void onStart() override { label = getComponent<Text>(); }
  void onUpdate() override {
    char text[32] = "Distance: ";
    const auto end = std::to_chars(text + 10, text + sizeof text, static_cast<int>(runner->position().z)).ptr;
    label->setText(std::string_view(text, static_cast<std::size_t>(end - text)));
  }

 private:
  Ref<Text> label;
};

TypeRegistry& types() {
  static TypeRegistry t = [] {
    TypeRegistry r;
    registerAllTypes(r);
    r.add<BenchRunner>();
    r.add<DistanceLabel>();
    return r;
  }();
  return t;
}

// How the pieces hang in the scene: under one "GroundBundle" parent, as a stage holds them, or
// each at the scene's root (which shows what the parent's transform costs each piece).
enum class Layout { Bundle, Root };

// The course as scene data.
std::string courseScene(int pieces, Layout layout) {
  const float end = static_cast<float>(pieces - 2) * kPieceLength;
  std::string json = R"({ "settings": { "layers": { "0": "Default", "8": "Ground" } },
  "templates": [ { "id": "piece", "tag": "Ground", "layer": "Ground", "components": [
      { "type": "BoxCollider", "size": [6, 1, 2] },
      { "type": "Renderer", "material": "materials/ground.json", "size": [6, 1, 2] },
      { "type": "GroundDissolveController", "player": "runner" } ] } ],
  "objects": [
    { "id": "runner", "tag": "Player", "position": [0, 1, 0], "components": [
        { "type": "Rigidbody", "freezeRotationX": true, "freezeRotationY": true, "freezeRotationZ": true },
        { "type": "CapsuleCollider", "radius": 0.5, "height": 2 },
        { "type": "BenchRunner", "courseEnd": )" + std::to_string(end) + R"( } ] },
    { "id": "canvas", "components": [ { "type": "Canvas" } ], "children": [
        { "id": "label", "components": [ { "type": "RectTransform", "anchoredPosition": [0, 400] },
            { "type": "Text", "text": "Distance: 0" }, { "type": "DistanceLabel", "runner": "runner" } ] } ] })";
  json += layout == Layout::Bundle ? R"(, { "id": "GroundBundle", "children": [)" : ",";
  for (int i = 0; i < pieces; ++i) {
    if (i > 0) json += ',';
    json += R"({ "id": "p)" + std::to_string(i) + R"(", "template": "piece", "position": [0, -0.5, )" +
            std::to_string(static_cast<float>(i) * kPieceLength) + "] }";
  }
  json += layout == Layout::Bundle ? "] } ] }" : "] }";
  return json;
}

// RUNNER_ASSETS when set, else the assets folder of the source tree this file was built from.
std::filesystem::path assetsFolder() {
  if (const char* env = std::getenv("RUNNER_ASSETS")) return env;
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "assets";
}

// One course per size and layout, built on first use and kept: building a large course takes
// far longer than the frames measured, and Google Benchmark calls each case several times.
HeadlessHost& course(int pieces, Layout layout) {
  static std::map<std::pair<int, Layout>, std::unique_ptr<HeadlessHost>> courses;
  auto& slot = courses[{pieces, layout}];
  if (slot) return *slot;
  HostOptions options;
  options.assets = assetsFolder();
  slot = std::make_unique<HeadlessHost>(types(), options);
  std::vector<std::string> errors;
  if (!slot->loadSceneText(courseScene(pieces, layout), errors)) {
    for (const auto& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
    std::abort();
  }
  slot->run(120);  // past the start calls; the runner has landed and is running
  if (slot->logLines().count(LogLevel::Error) != 0 || slot->engine().physics() == nullptr) {
    std::fprintf(stderr, "the course scene does not run cleanly (errors or no physics)\n");
    std::abort();
  }
  return *slot;
}

void runCourse(benchmark::State& state, Layout layout) {
  const int pieces = static_cast<int>(state.range(0));
  HeadlessHost& host = course(pieces, layout);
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
BENCHMARK(BM_CourseFrame)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same with every piece at the scene's root.
void BM_CourseFrameRootPieces(benchmark::State& state) { runCourse(state, Layout::Root); }
BENCHMARK(BM_CourseFrameRootPieces)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace runner

int main(int argc, char** argv) { return runner::bench::runBenchmarks(argc, argv); }
