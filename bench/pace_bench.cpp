// The window's pace: how fast the game goes in real time when the machine draws slowly. Each
// run plays the shipped stage for 4 s of real time after the start control is pressed, on a
// fake clock where drawing takes the argument's milliseconds per frame, and reports what a
// player sees:
//   game_per_real   game seconds per real second (1: the game keeps real time)
//   distance_per_s  the character's distance along the course per real second
//   readout         the speed read-out at the end (48 at the stage's run speed and 60 frames a second)
// BM_FixedFrames is the window host as built (fixed frames of 1/60 s, up to 4 per drawn frame).
// BM_OneFramePerDraw is the loop the host had before: one frame per drawn frame, as long as the
// drawing took. The time per iteration is the software rasteriser's, not a figure of interest.
#include <benchmark/benchmark.h>

#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "app/game_types.hpp"
#include "app/headless_play.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "host/core/host.hpp"
#include "host/window/fake_platform.hpp"
#include "host/window/window_host.hpp"

namespace runner {
namespace {

constexpr double kPlay = 4.0;       // real seconds played after the start control
constexpr double kPressAt = 0.25;   // when the start control is pressed

Vec2 startControl(Engine& engine) {
  const SceneObject& start = *engine.findObject("startButton");
  const RectTransform* rect = start.getComponent<RectTransform>();
  return Vec2(start.localToWorld() * Vec4(rect->rectMin() + 0.5f * rect->size(), 0, 1));
}

HostOptions shippedAssets() {
  HostOptions o;
  o.assets = RUNNER_SOURCE_DIR "/assets";
  return o;
}

void report(benchmark::State& state, const StageWatch& watch, double gameSeconds, double realSeconds) {
  int readout = 0;
  const std::string& shown = watch.speedShown();
  const std::size_t digit = shown.find_first_of("0123456789");
  if (digit != std::string::npos) std::from_chars(shown.data() + digit, shown.data() + shown.size(), readout);
  state.counters["game_per_real"] = gameSeconds / realSeconds;
  state.counters["distance_per_s"] = static_cast<double>(watch.report().distance) / (realSeconds - kPressAt);
  state.counters["readout"] = readout;
}

void BM_FixedFrames(benchmark::State& state) {
  const double draw = static_cast<double>(state.range(0)) / 1000.0;
  TypeRegistry types;
  registerAllTypes(types);
  for (auto _ : state) {
    auto created = testing::FakePlatform::create();
    if (!created) return state.SkipWithError(created.message().c_str());
    std::unique_ptr<testing::FakePlatform> platform = std::move(*created);
    platform->drawTime = draw;
    PlayOptions options;
    options.host = shippedAssets();
    options.scene = "Proposal3";
    WindowSession session(types, *platform, options);
    if (auto started = session.start(); !started) return state.SkipWithError(started.message().c_str());
    StageWatch watch(session.host().engine());
    session.host().setAfterFrame([&] { watch.afterFrame(); });
    const Vec2 start = startControl(session.host().engine());
    platform->pointerAt(kPressAt, PointerEvent::Kind::Down, start);
    platform->pointerAt(kPressAt + 0.05, PointerEvent::Kind::Up, start);
    while (platform->now() < kPressAt + kPlay) {
      session.step();
      session.wait();
    }
    report(state, watch, session.host().engine().time().timeAsDouble, platform->now());
  }
}
BENCHMARK(BM_FixedFrames)->Arg(10)->Arg(17)->Arg(25)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OneFramePerDraw(benchmark::State& state) {
  const float draw = static_cast<float>(state.range(0)) / 1000.0f;
  TypeRegistry types;
  registerAllTypes(types);
  for (auto _ : state) {
    HostCore host(types, shippedAssets());
    if (!host.loadScene("Proposal3")) return state.SkipWithError("no stage");
    StageWatch watch(host.engine());
    host.setAfterFrame([&] { watch.afterFrame(); });
    double clock = 0.0;
    bool pressed = false, released = false;
    const Vec2 start = startControl(host.engine());
    while (clock < kPressAt + kPlay) {
      // Each frame as long as a drawn frame took, with real time a running sum (no waiting: a
      // draw this slow never waited).
      FrameInput in = host.frameInput();
      in.deltaTime = draw;
      in.fixedRate = false;
      if (!pressed && clock >= kPressAt) {
        in.addPointer({PointerEvent::Kind::Down, start});
        pressed = true;
      } else if (pressed && !released && clock >= kPressAt + 0.05) {
        in.addPointer({PointerEvent::Kind::Up, start});
        released = true;
      }
      host.runFrame(in);
      clock += draw;
    }
    report(state, watch, host.engine().time().timeAsDouble, clock);
  }
}
BENCHMARK(BM_OneFramePerDraw)->Arg(17)->Arg(25)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace runner

BENCHMARK_MAIN();
