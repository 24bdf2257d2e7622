// Long play: the app from its start-up scene on, played by seeded random input (presses, drags,
// double taps, pauses) for RUNNER_MONKEY_FRAMES frames, restarting after every loss and every
// clear. Nothing may crash or log an error, and what the engine holds must stay bounded: objects
// (no effect left behind), sequences, delayed calls and the process's resident memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_types.hpp"
#include "backends/attribution/outbox.hpp"
#include "backends/attribution/outbox_attribution.hpp"
#include "engine/engine.hpp"
#include "engine/log.hpp"
#include "engine/object.hpp"
#include "engine/store/atomic_file.hpp"
#include "host/core/host.hpp"
#include "host/core/trace.hpp"
#include "stage/game_manager.hpp"
#include "support/monkey.hpp"

#include "support/game.hpp"
#include "support/temp_folder.hpp"

namespace runner::test {
namespace {

// Ten minutes of play: about 11 s under ASan on the build machine, half a second in the default
// build. The hour-long run sets RUNNER_MONKEY_FRAMES=216000 (see README.md).
constexpr std::int64_t kDefaultFrames = 36000;

std::int64_t framesToPlay() {
  const char* text = std::getenv("RUNNER_MONKEY_FRAMES");
  if (text == nullptr || *text == '\0') return kDefaultFrames;
  char* end = nullptr;
  const long long n = std::strtoll(text, &end, 10);
  return (*end == '\0' && n > 0) ? n : kDefaultFrames;
}

// Resident memory of this process in KiB.
long residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Ages of the objects a scene makes while it runs (effects, spawned hazards), as opposed to those
// it was built with and those its behaviours make as they start: the oldest such object alive
// says whether one was left behind.
class SpawnedAges final : public EngineObserver {
 public:
  explicit SpawnedAges(const Engine& engine) : engine_(engine) {}
  void sceneLoaded(const SceneBlueprint&) override {
    loadFrame_ = engine_.time().frameCount;
    born_.clear();  // the old scene's objects are gone
    ++loads_;
  }
  void objectCreated(const SceneObject& o) override {
    // Objects made by starting behaviours come one frame after the load.
    if (engine_.time().frameCount > loadFrame_ + 1) born_[&o] = engine_.time().timeAsDouble;
  }
  void objectDestroyed(const SceneObject& o) override { born_.erase(&o); }

  double oldestAge() const {
    double oldest = 0.0;
    for (const auto& [object, at] : born_) oldest = std::max(oldest, engine_.time().timeAsDouble - at);
    return oldest;
  }
  int loads() const { return loads_; }

 private:
  const Engine& engine_;
  std::map<const SceneObject*, double> born_;
  std::int64_t loadFrame_ = 0;
  int loads_ = 0;
};

// Counts warnings and errors and keeps the first few of them.
class ProblemSink final : public LogSink {
 public:
  void write(const LogLine& line) override {
    if (line.level == LogLevel::Info) return;
    (line.level == LogLevel::Error ? errors : warnings) += 1;
    if (first.size() < 8) first.push_back("frame " + std::to_string(line.frame) + ": " + line.text);
  }
  int errors = 0, warnings = 0;
  std::vector<std::string> first;
};

struct Outcome {
  std::int64_t frames = 0;
  int losses = 0, clears = 0, stageLoads = 0;
  std::size_t freshObjects = 0;   // objects of the stage the frame after its first load
  std::size_t maxObjects = 0, maxSequences = 0, maxCalls = 0;
  std::vector<std::size_t> objectsAfterReloads;  // the same count after each later load
  double oldestSpawned = 0.0;     // seconds
  long residentAtSteadyStart = 0, residentAtEnd = 0;  // KiB
  ProblemSink problems;
  MonkeyCounts gestures;
  int outboxEvents = -1;  // in the outbox file at the end; -1 when it is missing or unreadable
  std::string trace;
};

// Plays the app from the start-up scene with the monkey of that seed.
Outcome play(std::uint64_t seed, std::int64_t frames, bool withTrace) {
  Outcome out;
  // A data folder of its own, as on a phone: restarts empty the store and each start-up records
  // an attribution session, so the long play writes files all along.
  const TempFolder folder;
  const std::filesystem::path data = folder / "data";
  HostOptions options;
  options.assets = RUNNER_SOURCE_DIR "/assets";
  options.dataFolder = data;
  HostCore host(gameTypes(), options);
  Engine& engine = host.engine();
  engine.log().addSink(&out.problems);
  SpawnedAges ages(engine);
  engine.addObserver(&ages);
  std::ostringstream traceText;
  std::vector<WatchPath> watches;
  if (withTrace) {
    for (const char* w : {"player.position", "stage.GameManager.gameOver", "stage.GameManager.stageCear"})
      watches.push_back(*WatchPath::parse(w));
  }
  std::unique_ptr<TraceWriter> trace;
  if (withTrace) trace = std::make_unique<TraceWriter>(engine, traceText, watches);

  Monkey monkey(seed, options.screenWidth, options.screenHeight);
  int seenLoads = 0;
  const GameManager* stage = nullptr;
  const SceneObject* restart = nullptr;
  const SceneObject* start = nullptr;
  bool wasOver = false, wasClear = false;
  bool countFresh = false;

  // Each frame's input: the monkey's events for the situation the last frame left.
  auto monkeyInput = [&] {
    FrameInput input = host.frameInput();
    if (ages.loads() != seenLoads) {
      // A new scene: find its stage manager and its controls, the restart control through the
      // Button that calls ReStart.
      seenLoads = ages.loads();
      const SceneObject* manager = engine.findObject("stage");
      stage = manager != nullptr ? manager->getComponent<GameManager>() : nullptr;
      restart = findControlCalling(engine, "ReStart");
      start = findControlCalling(engine, "startMove");
      wasOver = wasClear = false;
      if (stage != nullptr) {
        ++out.stageLoads;
        countFresh = true;
      }
    }
    MonkeyView view;
    if (stage != nullptr) {
      view.situation = stage->stageCear  ? MonkeyView::Situation::Cleared
                       : stage->gameOver ? MonkeyView::Situation::Lost
                                         : MonkeyView::Situation::Playing;
      if (restart != nullptr) view.restartControl = pressPointOf(engine, *restart);
      if (start != nullptr) view.startControl = pressPointOf(engine, *start);
    }
    if (monkey.fill(view, input) == MonkeyRequest::Reload) engine.requestSceneLoad("Startup");
    return input;
  };

  auto loaded = host.loadScene("Startup");
  EXPECT_TRUE(loaded) << loaded.message();
  const std::int64_t steadyFrom = frames / 5;  // the first runs, loads and pools warm things up
  for (std::int64_t frame = 1; frame <= frames; ++frame) {
    host.runFrame(monkeyInput());
    if (trace) trace->endFrame();
    // The stage writes a line every frame; the host's own record of them is not the game's memory.
    host.logLines().lines.clear();
    if (stage != nullptr && seenLoads == ages.loads()) {
      if (countFresh) {
        countFresh = false;
        if (out.stageLoads == 1) out.freshObjects = engine.objects().size();
        else out.objectsAfterReloads.push_back(engine.objects().size());
      }
      out.losses += stage->gameOver && !wasOver;
      out.clears += stage->stageCear && !wasClear;
      wasOver = stage->gameOver;
      wasClear = stage->stageCear;
    }
    out.maxObjects = std::max(out.maxObjects, engine.objects().size());
    out.maxSequences = std::max(out.maxSequences, engine.liveSequenceCount());
    out.maxCalls = std::max(out.maxCalls, engine.pendingCallCount());
    out.oldestSpawned = std::max(out.oldestSpawned, ages.oldestAge());
    if (frame == steadyFrom) out.residentAtSteadyStart = residentKiB();
  }
  out.residentAtEnd = residentKiB();
  out.frames = frames;
  out.gestures = monkey.counts();
  out.trace = traceText.str();
  trace.reset();
  engine.removeObserver(&ages);
  engine.log().removeSink(&out.problems);
  if (auto outboxText = readWholeFile(data / OutboxAttributionService::kOutboxFileName))
    if (auto outbox = Outbox::parse(*outboxText)) out.outboxEvents = static_cast<int>(outbox->pending.size());
  return out;
}

std::string firstProblems(const ProblemSink& p) {
  std::string all;
  for (const std::string& line : p.first) all += line + "\n";
  return all;
}

TEST(Monkey, LongPlayStaysCleanAndBounded) {
  const std::int64_t frames = framesToPlay();
  const Outcome o = play(20261230, frames, false);
  const MonkeyCounts& g = o.gestures;
  RecordProperty("frames", std::to_string(o.frames));
  std::printf("monkey: %lld frames, %d stage loads, %d losses, %d clears; objects max %zu (fresh stage %zu), "
              "sequences max %zu, delayed calls max %zu, oldest spawned object %.1f s; resident %ld KiB at "
              "frame %lld, %ld KiB at the end\n"
              "monkey gestures: %d taps, %d drags, %d double taps, %d flicks, %d pauses, %d start taps, "
              "%d idles, %d restart taps, %d reloads\n",
              static_cast<long long>(o.frames), o.stageLoads, o.losses, o.clears, o.maxObjects, o.freshObjects,
              o.maxSequences, o.maxCalls, o.oldestSpawned, o.residentAtSteadyStart,
              static_cast<long long>(frames / 5), o.residentAtEnd, g.taps, g.drags, g.doubleTaps, g.flicks,
              g.pauses, g.startTaps, g.idles, g.restartTaps, g.reloads);

  EXPECT_EQ(o.problems.errors, 0) << firstProblems(o.problems);
  EXPECT_EQ(o.problems.warnings, 0) << firstProblems(o.problems);

  // The monkey really played: every kind of gesture, runs lost and the stage started again.
  EXPECT_GT(g.taps, 0);
  EXPECT_GT(g.drags, 0);
  EXPECT_GT(g.doubleTaps, 0);
  EXPECT_GT(g.flicks, 0);
  EXPECT_GT(g.pauses, 0);
  EXPECT_GT(o.losses, 1);
  // Each restart press and reload takes (the last may still be under way when the run ends; a
  // random press on the restart control restarts too).
  EXPECT_GE(o.stageLoads, g.restartTaps + g.reloads);
  EXPECT_GE(o.stageLoads, o.losses);
  // Every start-up recorded its connection (the last reload may end the run before it connects).
  EXPECT_GE(o.outboxEvents, g.reloads);

  // Every load of the stage starts from the same objects: nothing survives a reload...
  for (std::size_t n : o.objectsAfterReloads) EXPECT_EQ(n, o.freshObjects);
  // ...and within a run, effects and hazards go away on their own. Most last a second or a few
  // (a fireball flies 4 s); the longest-lived is the wind shown while the character runs at its
  // default speed, which lasts no longer than a run (10 s at most in an hour of this play). The
  // scene never holds more than a handful beyond its own.
  EXPECT_LT(o.oldestSpawned, 15.0);
  EXPECT_LE(o.maxObjects, o.freshObjects + 24);
  // The wind's fade starts anew in every frame until the first run of it ends, a second later:
  // about 60 at once.
  EXPECT_LE(o.maxSequences, 128u);
  // A cleared stage asks for its goal text anew every frame, a second ahead: about 60 waiting.
  EXPECT_LE(o.maxCalls, 128u);

#if defined(__SANITIZE_ADDRESS__)
  // Freed memory sits in the sanitizer's quarantine (up to 256 MiB) before it is reused.
  constexpr long kResidentGrowthKiB = 300 * 1024;
#else
  // Tens of KiB were seen over an hour of play; the host's own record of log lines, were it kept,
  // would add about 8 MiB an hour.
  constexpr long kResidentGrowthKiB = 4 * 1024;
#endif
  EXPECT_LE(o.residentAtEnd - o.residentAtSteadyStart, kResidentGrowthKiB);
}

TEST(Monkey, TheSameSeedPlaysTheSameTrace) {
  constexpr std::int64_t kFrames = 2400;
  const Outcome a = play(77, kFrames, true);
  const Outcome b = play(77, kFrames, true);
  ASSERT_FALSE(a.trace.empty());
  EXPECT_TRUE(a.trace == b.trace) << "the traces first differ at byte "
                                  << std::distance(a.trace.begin(), std::mismatch(a.trace.begin(), a.trace.end(),
                                                                                  b.trace.begin(), b.trace.end()).first);
  // The seed matters: another one plays another game.
  const Outcome c = play(78, kFrames, true);
  EXPECT_FALSE(a.trace == c.trace);
}

}  // namespace
}  // namespace runner::test
