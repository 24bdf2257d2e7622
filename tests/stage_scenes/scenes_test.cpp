// The shipped scenes: each one loads without a problem and plays in the headless host without
// an error in the log, and the scene changes they are built for reach the scenes they name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/game_types.hpp"
#include "engine/animation.hpp"
#include "engine/assets.hpp"
#include "engine/engine.hpp"
#include "engine/log.hpp"
#include "engine/object.hpp"
#include "engine/reflect.hpp"
#include "engine/scene/loader.hpp"
#include "host/core/host.hpp"
#include "player/player_script.hpp"
#include "stage/game_manager.hpp"

#include "support/game.hpp"
#include "support/scene_lookup.hpp"

namespace runner::test {
namespace {

namespace fs = std::filesystem;

const fs::path kAssets = RUNNER_SOURCE_DIR "/assets";

std::vector<std::string> shippedScenes() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kAssets / "scenes"))
    if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());  // a stable test order, whatever the directory's
  return names;
}

std::string linesAt(const MemoryLogSink& log, LogLevel level) {
  std::string all;
  for (const LogLine& line : log.lines)
    if (line.level == level) all += "frame " + std::to_string(line.frame) + ": " + line.text + "\n";
  return all;
}
std::string errorLines(const MemoryLogSink& log) { return linesAt(log, LogLevel::Error); }

// Screen points of the stage's controls on the host's default 540 x 960 screen.
constexpr Vec2 kStartButton{270.0f, 570.0f};
constexpr Vec2 kBackButton{270.0f, 140.0f};

SceneObject& objectOf(HostCore& host, const std::string& id) { return objectIn(host.engine(), id); }
template <class T>
T& componentOf(HostCore& host, const std::string& id) {
  return componentIn<T>(host.engine(), id);
}

void tap(HostCore& host, Vec2 at) {
  host.pointerDown(at);
  host.runFrame();
  host.pointerUp();
  host.runFrame();
}

class ShippedScene : public ::testing::TestWithParam<std::string> {};

TEST_P(ShippedScene, PassesTheLoader) {
  SceneLoader loader(gameTypes(), kAssets);
  const auto scene = loader.loadFile(loader.fileOf(GetParam()));
  EXPECT_TRUE(scene.ok()) << scene.message();
}

TEST_P(ShippedScene, PlaysThreeHundredFramesWithoutAnError) {
  HostCore host(gameTypes(), shippedAssets());
  auto loaded = host.loadScene(GetParam());
  ASSERT_TRUE(loaded) << loaded.message();
  host.run(300);
  EXPECT_EQ(host.logLines().count(LogLevel::Error), 0) << errorLines(host.logLines());
}

INSTANTIATE_TEST_SUITE_P(Assets, ShippedScene, ::testing::ValuesIn(shippedScenes()),
                         [](const ::testing::TestParamInfo<std::string>& scene) { return scene.param; });

// The app opens on the start-up scene, which must hand over to the stage.
TEST(SceneChanges, StartupOpensTheStage) {
  HostCore host(gameTypes(), shippedAssets());
  auto loaded = host.loadScene("Startup");
  ASSERT_TRUE(loaded) << loaded.message();
  host.run(3);
  EXPECT_EQ(host.engine().activeSceneName(), "Proposal3");
  EXPECT_EQ(host.logLines().count(LogLevel::Error), 0) << errorLines(host.logLines());
}

// The character at the start, the run just begun by the start control.
void startRun(HostCore& host) {
  auto loaded = host.loadScene("Proposal3");
  ASSERT_TRUE(loaded) << loaded.message();
  host.run(30);
  const PlayerScript& player = componentOf<PlayerScript>(host, "player");
  ASSERT_TRUE(player.isGround) << "the character should stand on the start platform";
  EXPECT_FALSE(objectOf(host, "restartButton").activeSelf());
  EXPECT_FALSE(objectOf(host, "slideSurface").activeSelf());
  tap(host, kStartButton);
  ASSERT_TRUE(player.start);
  EXPECT_FALSE(objectOf(host, "startButton").activeSelf());
  EXPECT_TRUE(objectOf(host, "slideSurface").activeSelf());
}

void expectCleanLog(HostCore& host) {
  EXPECT_EQ(host.logLines().count(LogLevel::Error), 0) << errorLines(host.logLines());
  EXPECT_EQ(host.logLines().count(LogLevel::Warning), 0) << linesAt(host.logLines(), LogLevel::Warning);
}

// Standing at the start, the character keeps its ground contact frame after frame: the landing
// plays once and the double-tap hint, which waits for the first frame off the ground, stays away.
TEST(StageRun, CharacterStandsStillBeforeTheStart) {
  HostCore host(gameTypes(), shippedAssets());
  auto loaded = host.loadScene("Proposal3");
  ASSERT_TRUE(loaded) << loaded.message();
  int landings = 0;
  host.setAfterFrame([&] {
    const PlayerScript& player = componentOf<PlayerScript>(host, "player");
    EXPECT_TRUE(player.isGround) << "frame " << host.engine().time().frameCount;
    EXPECT_FALSE(objectOf(host, "fingerDoubleTap").activeSelf()) << "frame " << host.engine().time().frameCount;
    landings += objectOf(host, "player").getComponent<Animator>()->getBool("Landing") ? 1 : 0;
  });
  host.run(300);
  EXPECT_TRUE(objectOf(host, "fingerSwipe").activeSelf()) << "the finger tutorial loops until the start";
  EXPECT_NEAR(objectOf(host, "player").position().z, 0.0f, 1e-3f);
  EXPECT_LE(landings, 1);
  expectCleanLog(host);
}

// A whole run: steered into the right-hand lane before the pit, then the course on its own (dash
// rings, the slope launch, the wall climb, one obstacle in that lane) up to the goal and its
// ending.
TEST(StageRun, SteeredRunClearsTheStage) {
  HostCore host(gameTypes(), shippedAssets());
  startRun(host);
  const PlayerScript& player = componentOf<PlayerScript>(host, "player");
  const GameManager& stage = componentOf<GameManager>(host, "stage");

  // A drag of a quarter screen width moves the character a quarter of slideSpeed to the right.
  host.pointerDown({270.0f, 300.0f});
  host.runFrame();
  EXPECT_TRUE(player.buttonDownFlag);
  host.pointerMove({405.0f, 300.0f});
  host.runFrame();
  host.pointerUp();
  host.runFrame();
  EXPECT_FALSE(player.buttonDownFlag);
  EXPECT_NEAR(objectOf(host, "player").position().x, 6.0f, 1e-3f);

  bool climbed = false;
  float lowest = 0.0f;
  for (int frame = 0; frame < 1200 && !stage.stageCear; ++frame) {
    host.runFrame();
    climbed = climbed || player.climOn;
    lowest = std::min(lowest, objectOf(host, "player").position().y);
  }
  ASSERT_TRUE(stage.stageCear) << "stopped at z = " << objectOf(host, "player").position().z;
  EXPECT_FALSE(stage.gameOver);
  EXPECT_TRUE(climbed);
  EXPECT_GT(lowest, player.dethFallLine);
  EXPECT_FLOAT_EQ(player.playerHelth, 90.0f);  // the one obstacle in the right-hand lane

  host.run(120);  // the ending: the goal text comes a second after the clear
  EXPECT_FALSE(objectOf(host, "groundBundle").activeSelf());
  EXPECT_TRUE(objectOf(host, "goalAsiba").activeSelf());
  EXPECT_FALSE(objectOf(host, "damageZone").activeSelf());
  EXPECT_TRUE(objectOf(host, "goalText").activeSelf());
  ASSERT_NE(host.engine().skyMaterial(), nullptr);
  EXPECT_EQ(host.engine().skyMaterial()->path, "materials/sky_goal.json");
  EXPECT_TRUE(player.isGround) << "the goal scaffold should carry the character";
  EXPECT_NEAR(objectOf(host, "player").position().x, 0.0f, 0.05f) << "aligned with the goal";
  expectCleanLog(host);
}

// Thrown up by the slope top, the character is pushed down by a double tap on the steering
// surface and lands well short of where the throw alone would carry it; the hint volume at the
// slope shows its label meanwhile.
TEST(StageRun, DoubleTapAfterTheSlopeLaunchLandsSooner) {
  HostCore host(gameTypes(), shippedAssets());
  startRun(host);
  const PlayerScript& player = componentOf<PlayerScript>(host, "player");
  host.pointerDown({270.0f, 300.0f});
  host.runFrame();
  host.pointerMove({405.0f, 300.0f});
  host.runFrame();
  host.pointerUp();
  host.runFrame();

  for (int frame = 0; frame < 600 && objectOf(host, "player").position().y < 3.0f; ++frame) host.runFrame();
  ASSERT_GT(objectOf(host, "player").position().y, 3.0f) << "no launch from the slope top";
  EXPECT_TRUE(objectOf(host, "tapHintText").activeSelf());
  const float xBefore = objectOf(host, "player").position().x;

  tap(host, {270.0f, 300.0f});
  tap(host, {270.0f, 300.0f});  // the second press two frames after the first
  EXPECT_TRUE(objectOf(host, "player").getComponent<Animator>()->getBool("AirDrop"));
  EXPECT_FLOAT_EQ(objectOf(host, "player").position().x, xBefore) << "a tap in place moves nothing sideways";

  for (int frame = 0; frame < 600 && !player.isGround; ++frame) host.runFrame();
  ASSERT_TRUE(player.isGround);
  EXPECT_LT(objectOf(host, "player").position().z, 330.0f);  // about 405 without the drop
  expectCleanLog(host);
}

// Without steering the character runs into the pit, drops to the fall line and the run is lost;
// the restart control then reloads the stage from its start.
TEST(StageRun, UnsteeredRunFallsAndRestarts) {
  HostCore host(gameTypes(), shippedAssets());
  startRun(host);
  const GameManager& stage = componentOf<GameManager>(host, "stage");
  for (int frame = 0; frame < 600 && !stage.gameOver; ++frame) host.runFrame();
  ASSERT_TRUE(stage.gameOver);
  EXPECT_FALSE(stage.stageCear);
  EXPECT_TRUE(componentOf<PlayerScript>(host, "player").fallMiss);
  host.run(10);  // the delayed miss call passes and leaves the lost stage as it is
  EXPECT_TRUE(objectOf(host, "restartButton").activeSelf());
  expectCleanLog(host);

  tap(host, {270.0f, 420.0f});  // the loss panel's retry control
  host.runFrame();
  EXPECT_FALSE(componentOf<GameManager>(host, "stage").gameOver);
  EXPECT_FALSE(componentOf<PlayerScript>(host, "player").start);
  EXPECT_NEAR(objectOf(host, "player").position().z, 0.0f, 1e-3f);
  EXPECT_TRUE(objectOf(host, "startButton").activeSelf());
  EXPECT_EQ(host.logLines().count(LogLevel::Error), 0) << errorLines(host.logLines());
}

// ModeleScene's one control leads back to the stage.
TEST(SceneChanges, ModeleSceneButtonOpensTheStage) {
  HostCore host(gameTypes(), shippedAssets());
  auto loaded = host.loadScene("ModeleScene");
  ASSERT_TRUE(loaded) << loaded.message();
  host.run(2);
  tap(host, kBackButton);
  host.runFrame();
  EXPECT_EQ(host.engine().activeSceneName(), "Proposal3");
  EXPECT_EQ(host.logLines().count(LogLevel::Error), 0) << errorLines(host.logLines());
}

}  // namespace
}  // namespace runner::test
