// Whole runs of the shipped stage in the headless host: the shipped input files replayed as
// `runner sim --input` plays them, the autopilot playing the stage through the pointer, and a
// recorded autopilot run replaying to the same trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/autopilot.hpp"
#include "app/game_types.hpp"
#include "app/headless_play.hpp"
#include "engine/engine.hpp"
#include "engine/log.hpp"
#include "engine/object.hpp"
#include "engine/reflect.hpp"
#include "host/core/host.hpp"
#include "host/core/trace.hpp"
#include "player/player_script.hpp"

#include "support/case_name.hpp"
#include "support/game.hpp"
#include "support/scene_lookup.hpp"

namespace runner::test {
namespace {

namespace fs = std::filesystem;

const fs::path kAssets = RUNNER_SOURCE_DIR "/assets";
constexpr std::int64_t kMostFrames = 60 * 60;

bool shown(HostCore& host, const std::string& id) {
  const SceneObject* o = host.engine().findObject(id);
  if (o == nullptr) throw std::runtime_error("no object " + id);
  return o->activeInHierarchy();
}

std::string problems(const MemoryLogSink& log) {
  std::string all;
  for (const LogLine& line : log.lines)
    if (line.level != LogLevel::Info) all += "frame " + std::to_string(line.frame) + ": " + line.text + "\n";
  return all;
}
int problemCount(const MemoryLogSink& log) {
  return log.count(LogLevel::Error) + log.count(LogLevel::Warning);
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a run ends with on screen: the ending of a cleared stage, or the restart control.
bool endingShown(HostCore& host) { return shown(host, "goalText") && shown(host, "goalAsiba"); }
bool restartShown(HostCore& host) { return shown(host, "restartButton"); }

struct ShippedInput {
  const char* name;
  const char* file;
  StageReport::Outcome outcome;
  double seconds;  // of running, from the start control to the outcome
  float health;
  int hits;
};

void PrintTo(const ShippedInput& c, std::ostream* os) { *os << c.name; }

class ShippedInputFile : public ::testing::TestWithParam<ShippedInput> {};

// Played as `runner sim --scene Proposal3 --input FILE` plays it: the script feeds the host,
// frame after frame, until the outcome is on screen.
TEST_P(ShippedInputFile, ReachesItsOutcome) {
  const ShippedInput& c = GetParam();
  HostCore host(gameTypes(), shippedAssets());
  auto input = InputScript::load((kAssets / "inputs" / c.file).string());
  ASSERT_TRUE(input) << input.message();
  host.script() = std::move(*input);
  auto loaded = host.loadScene("Proposal3");
  ASSERT_TRUE(loaded) << loaded.message();
  StageWatch watch(host.engine());
  bool ended = false;
  for (std::int64_t frame = 0; frame < kMostFrames && !ended; ++frame) {
    host.runFrame();
    watch.afterFrame();
    ended = c.outcome == StageReport::Outcome::GoalReached ? endingShown(host) : restartShown(host);
  }
  ASSERT_TRUE(ended) << "at z = " << objectIn(host.engine(), "player").position().z;
  const StageReport& r = watch.report();
  EXPECT_EQ(r.outcome, c.outcome);
  EXPECT_NEAR(r.runSeconds, c.seconds, 0.1);
  EXPECT_FLOAT_EQ(r.health, c.health);
  EXPECT_EQ(r.hits, c.hits);
  if (c.outcome == StageReport::Outcome::GoalReached) {
    EXPECT_FALSE(restartShown(host));
    EXPECT_FALSE(shown(host, "groundBundle")) << "the course gives way to the goal scaffold";
  } else {
    EXPECT_TRUE(r.fell);
    EXPECT_FALSE(shown(host, "goalText"));
  }
  EXPECT_EQ(problemCount(host.logLines()), 0) << problems(host.logLines());
}

INSTANTIATE_TEST_SUITE_P(
    Assets, ShippedInputFile,
    ::testing::Values(ShippedInput{"GoalRun", "goal_run.txt", StageReport::Outcome::GoalReached, 9.78, 100.0f, 0},
                      ShippedInput{"FallRun", "fall_run.txt", StageReport::Outcome::Lost, 4.17, 100.0f, 0}),
    CaseName());

// The autopilot plays the stage from the start-up scene, as `runner` does with no display: it
// waits for the stage, presses the start control, steers around the pit and the obstacles,
// drops once out of the slope's flight, climbs the wall and reaches the goal unhurt.
TEST(Autopilot, ClearsTheStageFromStartUp) {
  HostCore host(gameTypes(), shippedAssets());
  Autopilot pilot(host.engine());
  HeadlessPlayOptions play;
  play.scene = "Startup";
  play.maxFrames = kMostFrames;
  const Result<StageReport> played = playStage(host, pilot, play);
  ASSERT_TRUE(played) << played.message();
  const StageReport& r = *played;
  EXPECT_TRUE(pilot.finished());
  EXPECT_EQ(pilot.outcome(), Autopilot::Outcome::GoalReached);
  ASSERT_EQ(r.outcome, StageReport::Outcome::GoalReached);
  EXPECT_TRUE(endingShown(host));
  EXPECT_FLOAT_EQ(r.health, 100.0f);
  EXPECT_EQ(r.hits, 0);
  EXPECT_EQ(pilot.doubleTaps(), 1) << "one drop, out of the slope's flight";
  EXPECT_LT(r.runSeconds, 11.0);
  // The run stops as the capsule (radius 0.5) meets the goal's volume (0.5 before the goal's
  // z), at most one frame's advance (0.8) inside it.
  EXPECT_NEAR(r.distance, r.courseLength, 1.8f);
  EXPECT_EQ(problemCount(host.logLines()), 0) << problems(host.logLines());
}

// Proposal3 with one setting changed, loaded from text.
bool loadChanged(HostCore& host, const std::string& setting, const std::string& changed) {
  std::string scene = readFile(kAssets / "scenes" / "Proposal3.json");
  const auto at = scene.find(setting);
  if (at == std::string::npos) return false;
  scene.replace(at, setting.size(), changed);
  return host.loadSceneText(scene, "Proposal3.json").ok();
}

// The drag scale is the scene's business: whatever distance a screen width of drag moves the
// character, the pilot learns it by watching and still clears the stage. At the smallest scale
// the lane change needs more travel than the screen gives, so the finger is lifted and put
// down again.
struct Scale {
  float slideSpeed;
  int presses;  // the start, the steering finger (put down again when out of room), two taps
};
void PrintTo(const Scale& c, std::ostream* os) { *os << c.slideSpeed; }
class DragScale : public ::testing::TestWithParam<Scale> {};

TEST_P(DragScale, IsLearntFromTheCharacter) {
  HostCore host(gameTypes(), shippedAssets());
  std::ostringstream changed;
  const float slideSpeed = GetParam().slideSpeed;
  changed << "\"slideSpeed\": " << slideSpeed;
  ASSERT_TRUE(loadChanged(host, "\"slideSpeed\": 24", changed.str()));
  Autopilot pilot(host.engine());
  pilot.attach(host);
  StageWatch watch(host.engine());
  for (std::int64_t frame = 0; frame < kMostFrames && !pilot.finished(); ++frame) {
    host.runFrame();
    watch.afterFrame();
  }
  EXPECT_EQ(pilot.outcome(), Autopilot::Outcome::GoalReached);
  EXPECT_EQ(watch.report().hits, 0);
  EXPECT_NEAR(pilot.learntScale(), slideSpeed / 540.0f, 0.1f * slideSpeed / 540.0f);
  int presses = 0;
  for (const ScriptEvent& e : pilot.recording().events()) presses += e.kind == ScriptEvent::Kind::Down ? 1 : 0;
  EXPECT_EQ(presses, GetParam().presses);
  EXPECT_EQ(problemCount(host.logLines()), 0) << problems(host.logLines());
}

INSTANTIATE_TEST_SUITE_P(Scales, DragScale, ::testing::Values(Scale{8.0f, 5}, Scale{24.0f, 4}, Scale{60.0f, 4}),
                         [](const ::testing::TestParamInfo<Scale>& c) {
                           return "SlideSpeed" + std::to_string(static_cast<int>(c.param.slideSpeed));
                         });

// A press on the start control while the character is still dropping onto the ground is
// refused (the control stays); the pilot sees that and presses again once the character stands.
TEST(Autopilot, PressesTheStartAgainWhenItIsRefused) {
  HostCore host(gameTypes(), shippedAssets());
  const std::string placed = R"("id": "player", "name": "Player", "tag": "Player", "position": [0, 1, 0])";
  ASSERT_TRUE(loadChanged(host, placed, R"("id": "player", "name": "Player", "tag": "Player", "position": [0, 4, 0])"));
  Autopilot::Settings hasty;
  hasty.settleSeconds = 0.0f;
  Autopilot pilot(host.engine(), hasty);
  pilot.attach(host);
  const PlayerScript& player = componentIn<PlayerScript>(host.engine(), "player");
  std::int64_t startedAt = 0;
  for (std::int64_t frame = 1; frame <= 120 && startedAt == 0; ++frame) {
    host.runFrame();
    if (player.start) startedAt = frame;
  }
  ASSERT_GT(startedAt, 0) << "the run never started";
  int presses = 0;
  for (const ScriptEvent& e : pilot.recording().events()) presses += e.kind == ScriptEvent::Kind::Down ? 1 : 0;
  EXPECT_GE(presses, 2);
  EXPECT_LE(pilot.recording().events().front().frame, 3) << "the first press comes at once";
  EXPECT_GT(startedAt, 20) << "the character was still in the air";
  EXPECT_FALSE(shown(host, "startButton"));
}

// What the autopilot recorded, replayed through the host's script, gives the live run's trace
// byte for byte: the recording holds everything the run depended on.
TEST(Autopilot, RecordedRunReplaysToTheSameTrace) {
  const std::vector<std::string> watchTexts = {"player.position", "player.PlayerScript.playerHelth",
                                               "player.PlayerScript.isGround", "stage.GameManager.stageCear",
                                               "player.Animator.AirDrop"};
  std::vector<WatchPath> watches;
  for (const std::string& text : watchTexts) {
    auto w = WatchPath::parse(text);
    ASSERT_TRUE(w) << w.message();
    watches.push_back(*w);
  }

  std::ostringstream live;
  std::string script;
  std::int64_t frames = 0;
  {
    HostCore host(gameTypes(), shippedAssets());
    TraceWriter trace(host.engine(), live, watches);
    auto loaded = host.loadScene("Proposal3");
    ASSERT_TRUE(loaded) << loaded.message();
    Autopilot pilot(host.engine());
    pilot.attach(host);
    while (frames < kMostFrames && !pilot.finished()) {
      host.runFrame();
      trace.endFrame();
      ++frames;
    }
    ASSERT_EQ(pilot.outcome(), Autopilot::Outcome::GoalReached);
    script = pilot.recording().text();
  }

  std::ostringstream replayed;
  {
    HostCore host(gameTypes(), shippedAssets());
    auto input = InputScript::parse(script, "recorded");
    ASSERT_TRUE(input) << input.message();
    host.script() = std::move(*input);
    TraceWriter trace(host.engine(), replayed, watches);
    auto loaded = host.loadScene("Proposal3");
    ASSERT_TRUE(loaded) << loaded.message();
    for (std::int64_t i = 0; i < frames; ++i) {
      host.runFrame();
      trace.endFrame();
    }
  }
  ASSERT_FALSE(live.str().empty());
  EXPECT_EQ(live.str(), replayed.str());
}

}  // namespace
}  // namespace runner::test
