// ResultPanel: the goal's result panel shows the run's time, health left and hits, on the
// shipped stage replayed from the shipped goal run, unhurt and with one obstacle in its way.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "host/core/host.hpp"
#include "player/player_script.hpp"
#include "stage/game_manager.hpp"

#include "support/game.hpp"

namespace runner::test {
namespace {

const std::string kAssets = RUNNER_SOURCE_DIR "/assets";
// The shipped goal run reaches the goal at frame 619; its script ends at 680.
constexpr std::int64_t kFrames = 680;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the replay did, seen from outside the game, and what the panel showed at its end.
struct Replay {
  std::int64_t startFrame = 0, goalFrame = 0;
  float health = 0.0f;
  bool panelShown = false;
  std::string time, healthText, hits;
  // The labels as they read in the frame the goal was seen, before the panel was shown.
  std::string timeAtGoal;
};

const std::string& label(HostCore& host, const char* id) {
  return host.engine().findObject(id)->getComponent<Text>()->text();
}

// Replays assets/inputs/goal_run.txt on Proposal3, with `change` (a piece of the scene's text
// and what replaces it) applied first when it is given.
Replay replay(const std::string& from = "", const std::string& to = "") {
  HostCore host(gameTypes(), shippedAssets());
  auto input = InputScript::load(kAssets + "/inputs/goal_run.txt");
  EXPECT_TRUE(input) << input.message();
  if (input) host.script() = std::move(*input);
  std::string scene = readFile(kAssets + "/scenes/Proposal3.json");
  if (!from.empty()) {
    const auto at = scene.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) scene.replace(at, from.size(), to);
  }
  auto loaded = host.loadSceneText(scene, "Proposal3.json");
  EXPECT_TRUE(loaded) << loaded.message();
  const PlayerScript& player = *host.engine().findObject("player")->getComponent<PlayerScript>();
  Replay r;
  for (std::int64_t frame = 1; frame <= kFrames + 60; ++frame) {
    host.runFrame();
    if (r.startFrame == 0 && player.start) r.startFrame = frame;
    if (r.goalFrame == 0 && player.gameManager->stageCear) {
      r.goalFrame = frame;
      r.timeAtGoal = label(host, "resultTime");
      EXPECT_FALSE(host.engine().findObject("goalText")->activeInHierarchy());
    }
  }
  r.health = player.playerHelth;
  r.panelShown = host.engine().findObject("goalText")->activeInHierarchy();
  r.time = label(host, "resultTime");
  r.healthText = label(host, "resultHealth");
  r.hits = label(host, "resultHits");
  return r;
}

// "Time 9.8 s" for the frames from the start press to the goal at the host's frame time.
std::string timeText(const Replay& r) {
  char text[32];
  const double seconds = static_cast<double>(r.goalFrame - r.startFrame) * (1.0 / 60.0);
  std::snprintf(text, sizeof text, "Time %.1f s", seconds);
  return text;
}

TEST(ResultPanel, ShippedGoalRunShowsItsTimeFullHealthAndNoHits) {
  const Replay r = replay();
  ASSERT_GT(r.startFrame, 0);
  ASSERT_GT(r.goalFrame, r.startFrame);
  EXPECT_TRUE(r.panelShown);
  EXPECT_EQ(r.time, timeText(r));
  EXPECT_EQ(r.time, "Time 9.8 s");
  EXPECT_EQ(r.healthText, "Health 100");
  EXPECT_EQ(r.hits, "Hits 0");
  // Written in the goal's frame, so the panel never shows its placeholders.
  EXPECT_EQ(r.timeAtGoal, r.time);
}

// An obstacle moved onto the run's line after its last steering (the character then heads
// straight for the goal): one hit of damage 10 × difficultLevel 1, and a slower run.
TEST(ResultPanel, OneHitShowsOneHitAndTheLoweredHealth) {
  const Replay unhurt = replay();
  const Replay r = replay(R"("id": "obstacle1", "template": "Obstacle", "position": [3, 0, 62])",
                          R"("id": "obstacle1", "template": "Obstacle", "position": [0, 0, 510])");
  ASSERT_GT(r.goalFrame, 0) << "the run still reaches the goal";
  EXPECT_TRUE(r.panelShown);
  EXPECT_FLOAT_EQ(r.health, 90.0f);
  EXPECT_EQ(r.healthText, "Health 90");
  EXPECT_EQ(r.hits, "Hits 1");
  EXPECT_EQ(r.time, timeText(r));
  EXPECT_GT(r.goalFrame, unhurt.goalFrame) << "the hit slows the character down";
}

}  // namespace
}  // namespace runner::test
