// GameManager: the loss and clear reactions of each frame, the ending sequence, the frame-rate
// line, the restart and the scene changes, through a small stage in the headless host.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/game_types.hpp"
#include "engine/assets.hpp"
#include "engine/store/key_value_store.hpp"
#include "stage/game_manager.hpp"
#include "stage/goal_camera_controller_script.hpp"
#include "support/case_name.hpp"
#include "support/scene_fixture.hpp"
#include "support/temp_folder.hpp"

namespace runner::test {
namespace {

// The stage: every reference the manager needs, the character at (0, 0, 100) (turned about the
// vertical axis by PLAYER_YAW degrees) and a goal camera. The goal text and scaffold start hidden.
std::string stageScene(float playerYaw = 0.0f, const std::string& managerExtra = "") {
  std::string s = R"({ "scene": "Stage",
  "templates": [ { "id": "cracker", "name": "Cracker" } ],
  "objects": [
    { "id": "stage", "components": [ { "type": "GameManager", "ReStartButton": "restart",
        "GroundBundle": "ground", "GoalAsiba": "asiba", "GoalText": "goalText",
        "DamageZone": "zone", "GoalCameraControllerScript": "goalCamera",
        "crackerEffectPrefab": "cracker", "playerTransform": "player",
        "GoalSkyboxMaterial": "materials/goal_sky.json" MANAGER_EXTRA } ] },
    { "id": "restart" },
    { "id": "ground" },
    { "id": "asiba", "active": false },
    { "id": "goalText", "active": false },
    { "id": "zone" },
    { "id": "player", "position": [0, 0, 100], "rotation": [0, PLAYER_YAW, 0] },
    { "id": "goalCamera", "position": [0, 5, 90],
      "components": [ { "type": "GoalCameraControllerScript", "player": "player" } ] } ] })";
  auto replace = [&s](const std::string& what, const std::string& with) {
    s.replace(s.find(what), what.size(), with);
  };
  replace("MANAGER_EXTRA", managerExtra);
  replace("PLAYER_YAW", std::to_string(playerYaw));
  return s;
}

// Objects made from the celebration template, and when they went.
class EffectWatch final : public EngineObserver {
 public:
  struct Effect {
    std::string id;
    Vec3 position;
    std::int64_t createdIn = 0;
    std::int64_t destroyedIn = -1;
  };
  explicit EffectWatch(Engine& engine) : engine_(engine) { engine_.addObserver(this); }
  ~EffectWatch() override { engine_.removeObserver(this); }
  void objectCreated(const SceneObject& o) override {
    if (o.name() == "Cracker") effects.push_back({o.id(), o.position(), engine_.time().frameCount});
  }
  void objectDestroyed(const SceneObject& o) override {
    for (Effect& e : effects)
      if (e.id == o.id()) e.destroyedIn = engine_.time().frameCount;
  }
  void sceneLoaded(const SceneBlueprint& scene) override { loadedScenes.push_back(scene.name); }
  std::vector<Effect> effects;
  std::vector<std::string> loadedScenes;

 private:
  Engine& engine_;
};

class GameManagerTest : public ::testing::Test {
 protected:
  GameManagerTest() : fx(options()) { registerAllTypes(fx.types); }

  // Assets of this test only: the stage as a scene file (so it can be loaded again by name),
  // the goal sky, and the two scenes the manager can change to.
  HostOptions options() const {
    assets_.write("materials/goal_sky.json", R"({"shader": "sky", "color": [1, 0.8, 0.2, 1]})");
    assets_.write("scenes/Stage.json", stageScene());
    assets_.write("scenes/ModeleScene.json", R"({"scene": "ModeleScene", "objects": []})");
    assets_.write("scenes/Proposal3.json", R"({"scene": "Proposal3", "objects": []})");
    HostOptions o = SceneFixture::withoutPhysics();
    o.assets = assets_.path();
    return o;
  }

  GameManager& manager() { return fx.component<GameManager>("stage"); }
  bool shown(const std::string& id) { return fx.object(id).activeSelf(); }

  const TempFolder assets_;  // before fx, which is made over it
  SceneFixture fx;
};

TEST_F(GameManagerTest, AsksForSixtyFramesASecondAndHidesTheRestartControlAtStart) {
  auto& host = fx.load(stageScene());
  EXPECT_EQ(fx.engine().time().targetFrameRate, 60);  // at creation, before any frame
  EXPECT_TRUE(shown("restart"));
  host.runFrame();
  EXPECT_FALSE(shown("restart"));
  EXPECT_EQ(host.logLines().count(LogLevel::Error), 0);
}

// The two celebration effects beside the character, along its own right axis.
struct EffectCase {
  const char* name;
  float playerYaw;
  const char* offsetX;  // scene value, "" for the default 1.5
  Vec3 right;
  Vec3 left;
};

class CelebrationTest : public GameManagerTest, public ::testing::WithParamInterface<EffectCase> {};

TEST_P(CelebrationTest, TwoEffectsOncePerStageBesideTheCharacterForEffectDuration) {
  const EffectCase& c = GetParam();
  const std::string extra = *c.offsetX ? std::string(", \"offsetX\": ") + c.offsetX : "";
  auto& host = fx.load(stageScene(c.playerYaw, extra));
  EffectWatch watch(fx.engine());
  host.run(2);
  manager().stageCear = true;  // the player's goal trigger
  host.runFrame();             // frame 3: the first cleared frame
  ASSERT_EQ(watch.effects.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const Vec3 expected = i == 0 ? c.right : c.left;
    const Vec3 got = watch.effects[static_cast<std::size_t>(i)].position;
    EXPECT_NEAR(got.x, expected.x, 1e-4f) << (i == 0 ? "right" : "left");
    EXPECT_NEAR(got.y, expected.y, 1e-4f) << (i == 0 ? "right" : "left");
    EXPECT_NEAR(got.z, expected.z, 1e-4f) << (i == 0 ? "right" : "left");
    EXPECT_EQ(fx.object(watch.effects[static_cast<std::size_t>(i)].id).rotation(), identityRotation());
  }
  // The character moves on; the effects stay put, and no frame of the cleared stage adds more.
  fx.object("player").setPosition(Vec3(0, 0, 130));
  host.run(119);  // frames 4..122
  EXPECT_EQ(watch.effects.size(), 2u);
  EXPECT_EQ(watch.effects[0].destroyedIn, -1);
  EXPECT_NEAR(fx.object(watch.effects[0].id).position().z, c.right.z, 1e-4f);
  host.run(3);  // 2 s after frame 3 is frame 123 at 1/60 s: both go in that frame
  ASSERT_EQ(watch.effects.size(), 2u);
  EXPECT_EQ(watch.effects[0].destroyedIn, 123);
  EXPECT_EQ(watch.effects[1].destroyedIn, 123);
  EXPECT_EQ(host.logLines().count(LogLevel::Error), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Effects, CelebrationTest,
    ::testing::Values(
        EffectCase{"FacingForward", 0.0f, "", Vec3(1.5f, 0, 100), Vec3(-1.5f, 0, 100)},
        // Turned 90° about up: its right is world −z, so the effects lie along z, not x.
        EffectCase{"TurnedRight", 90.0f, "", Vec3(0, 0, 98.5f), Vec3(0, 0, 101.5f)},
        EffectCase{"ZeroOffset", 0.0f, "0", Vec3(0, 0, 100), Vec3(0, 0, 100)},
        EffectCase{"NegativeOffsetSwapsSides", 0.0f, "-2", Vec3(-2, 0, 100), Vec3(2, 0, 100)}),
    CaseName());

TEST_F(GameManagerTest, EveryClearedFrameSwapsTheCourseForTheGoalView) {
  auto& host = fx.load(stageScene());
  host.runFrame();
  const Material* sceneSky = fx.engine().skyMaterial();
  manager().stageCear = true;
  host.runFrame();
  EXPECT_FALSE(shown("ground"));
  EXPECT_TRUE(shown("asiba"));
  EXPECT_FALSE(shown("zone"));
  EXPECT_TRUE(fx.component<GoalCameraControllerScript>("goalCamera").moveToGoalView);
  ASSERT_NE(fx.engine().skyMaterial(), nullptr);
  EXPECT_NE(fx.engine().skyMaterial(), sceneSky);
  EXPECT_EQ(fx.engine().skyMaterial()->path, "materials/goal_sky.json");
  // Not only in the frame the flag rose: whatever shows the ground again is undone next frame.
  fx.object("ground").setActive(true);
  fx.object("zone").setActive(true);
  host.runFrame();
  EXPECT_FALSE(shown("ground"));
  EXPECT_FALSE(shown("zone"));
  EXPECT_FALSE(shown("restart"));  // a clear alone never offers the restart
}

TEST_F(GameManagerTest, GoalTextAppearsOneSecondAfterTheFirstClearedFrame) {
  auto& host = fx.load(stageScene());
  host.run(4);
  manager().stageCear = true;
  host.runFrame();  // frame 5 requests the first call, due at frame 65 (1 s at 1/60 s)
  host.run(59);     // up to frame 64, each frame asking again
  EXPECT_FALSE(shown("goalText"));
  host.runFrame();  // frame 65
  EXPECT_TRUE(shown("goalText"));
}

// What the stage shows for each outcome, frame after frame.
struct OutcomeCase {
  const char* name;
  bool gameOver;
  bool stageCear;
  bool restartShown;
  bool groundShown;
};

class OutcomeTest : public GameManagerTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(OutcomeTest, FlagsTurnIntoTheSceneInTheNextFrameAndStaySo) {
  const OutcomeCase& c = GetParam();
  auto& host = fx.load(stageScene());
  host.run(2);
  manager().gameOver = c.gameOver;
  manager().stageCear = c.stageCear;
  for (int frame = 0; frame < 3; ++frame) {
    host.runFrame();
    EXPECT_EQ(shown("restart"), c.restartShown) << "frame " << frame;
    EXPECT_EQ(shown("ground"), c.groundShown) << "frame " << frame;
    fx.object("restart").setActive(false);  // hidden again by someone else: shown again next frame
  }
  EXPECT_EQ(host.logLines().count(LogLevel::Error), 0);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, OutcomeTest,
                         ::testing::Values(OutcomeCase{"Running", false, false, false, true},
                                           OutcomeCase{"Lost", true, false, true, true},
                                           OutcomeCase{"Cleared", false, true, false, false},
                                           OutcomeCase{"ClearedAndLost", true, true, true, false}),
                         CaseName());

TEST_F(GameManagerTest, RestartControlComesFirstAndAFailingClearSkipsTheFrameRateLine) {
  auto& host = fx.load(stageScene());
  host.runFrame();
  fx.engine().destroy(&fx.object("ground"));
  host.runFrame();  // the ground group is gone from here on
  const int fpsLines = host.logLines().count("FPS: ");
  manager().gameOver = true;
  manager().stageCear = true;
  host.runFrame();
  EXPECT_TRUE(shown("restart"));   // step 1 ran before the clear branch failed
  EXPECT_FALSE(shown("asiba"));    // the branch ended at the ground group
  EXPECT_EQ(host.logLines().count("\"GroundBundle\" is missing"), 1);
  EXPECT_EQ(host.logLines().count("FPS: "), fpsLines);
}

// The average frame rate since the app started, "%.7g" style.
struct FpsCase {
  const char* name;
  float frameTime;
  int frames;
  const char* line;
};

class FpsTest : public ::testing::TestWithParam<FpsCase> {};

TEST_P(FpsTest, WritesTheAverageRateInEveryFrame) {
  const FpsCase& c = GetParam();
  HostOptions o = SceneFixture::withoutPhysics();
  o.frameTime = c.frameTime;
  SceneFixture fx(o);
  registerAllTypes(fx.types);
  auto& host = fx.load(R"({ "objects": [ { "id": "stage", "components": [
      { "type": "GameManager", "ReStartButton": "restart" } ] }, { "id": "restart" } ] })");
  host.run(c.frames);
  EXPECT_EQ(host.logLines().count("FPS: "), c.frames);  // one per frame, run or not
  EXPECT_EQ(host.logLines().lines.back().text, c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, FpsTest,
    ::testing::Values(FpsCase{"FirstFrame", 1.0f / 60.0f, 1, "FPS: 60"},
                      FpsCase{"TenSeconds", 1.0f / 60.0f, 600, "FPS: 60"},
                      // 0.03 as a single float is a little below 0.03: 1 / it rounds to 33.333336.
                      FpsCase{"SevenDigits", 0.03f, 1, "FPS: 33.33334"},
                      FpsCase{"SlowFrames", 0.5f, 4, "FPS: 2"}),
    CaseName());

TEST_F(GameManagerTest, ReStartEmptiesTheStoreThenLoadsTheActiveSceneAgain) {
  auto loaded = fx.load(stageScene()).loadScene("Stage");
  ASSERT_TRUE(loaded) << loaded.message();
  HostCore& host = fx.host();
  EffectWatch watch(fx.engine());
  KeyValueStore& store = *fx.engine().store();
  store.setInt("bestStage", 3);  // keys of any writer
  store.setString("playerName", "abc");
  host.runFrame();
  manager().gameOver = true;
  host.runFrame();
  const Ref<GameManager> before = &manager();
  fx.engine().invoke(manager(), "ReStart", 0.0f);  // what the restart control's binding does
  host.runFrame();
  EXPECT_FALSE(store.hasKey("bestStage"));
  EXPECT_FALSE(store.hasKey("playerName"));
  EXPECT_EQ(watch.loadedScenes, std::vector<std::string>{"Stage"});
  EXPECT_EQ(fx.engine().activeSceneName(), "Stage");
  // A fresh manager, from the defaults: the old one is gone (its memory may be reused, so the
  // reference, not the address, tells).
  EXPECT_TRUE(before.isMissing());
  EXPECT_FALSE(manager().gameOver);
  EXPECT_TRUE(shown("restart"));   // not started yet
  host.runFrame();
  EXPECT_FALSE(shown("restart"));
}

struct SceneChangeCase {
  const char* method;
  const char* scene;
};

class SceneChangeTest : public GameManagerTest, public ::testing::WithParamInterface<SceneChangeCase> {};

TEST_P(SceneChangeTest, LoadsItsSceneInPlaceOfTheStage) {
  auto& host = fx.load(stageScene());
  EffectWatch watch(fx.engine());
  fx.engine().invoke(manager(), GetParam().method, 0.0f);
  host.runFrame();
  EXPECT_EQ(watch.loadedScenes, std::vector<std::string>{GetParam().scene});
  EXPECT_EQ(fx.engine().findObject("stage"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneChangeTest,
                         ::testing::Values(SceneChangeCase{"SceneChenge1", "ModeleScene"},
                                           SceneChangeCase{"SceneChenge2", "Proposal3"}),
                         [](const ::testing::TestParamInfo<SceneChangeCase>& param) {
                           return std::string(param.param.method);
                         });

}  // namespace
}  // namespace runner::test
