// The animator through a small scene: parameters declared in scene data, the warning for an
// undeclared one, and the state chosen from the parameters at the end of each frame.
#include <gtest/gtest.h>

#include <string>

#include "engine/animation.hpp"
#include "host/core/trace.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

// Sets the animator's parameters every frame the way game code does: ids resolved at start.
class Rider : public Behaviour {
 public:
  // Tests set these fields, not the animator: onUpdate copies them over every frame, so a value
  // set directly on the animator for one of these parameters lasts only until the next update. The
  // same goes for declared defaults; isGround starts true in the scene but turns false in the
  // first frame unless `ground` is set.
  bool start = false, ground = false, goal = false;
  float run = 0.0f;
  static void describe(Describe<Rider>& d) { d.type("Rider"); }
  void onStart() override {
    animator = getComponent<Animator>();
    startId = animator->param("Start");
    groundId = animator->param("isGround");
    goalId = animator->param("Goal");
    runId = animator->param("run");
    // Misspelt on purpose: looking up an undeclared name must still give an id that setBool
    // accepts, so the warning test can use it every frame.
    typoId = animator->param("isGrund");
  }
  void onUpdate() override {
    animator->setBool(startId, start);
    animator->setBool(groundId, ground);
    animator->setBool(goalId, goal);
    animator->setFloat(runId, run);
    animator->setBool(typoId, true);
  }
  Ref<Animator> animator;
  AnimatorParam startId, groundId, goalId, runId, typoId;
};

// States run from most to least specific. Sprint's conditions are running's plus one on run, so it
// must come first or it could never be chosen; idle has no condition and takes whatever is left.
constexpr const char* kScene = R"({ "objects": [ { "id": "hero", "components": [
  { "type": "Animator",
    "parameters": [ { "name": "Start", "type": "bool" }, { "name": "isGround", "type": "bool", "default": true },
                    { "name": "Goal", "type": "bool" }, { "name": "run", "type": "float", "default": 0.25 } ],
    "states": [ { "name": "goal", "when": { "Goal": true } },
                { "name": "sprint", "when": { "Start": true, "isGround": true, "run": { ">": 0.5 } } },
                { "name": "running", "when": { "Start": true, "isGround": true } },
                { "name": "air", "when": { "Start": true } },
                { "name": "idle" } ] },
  { "type": "Rider" } ] } ] })";

class AnimationTest : public ::testing::Test {
 protected:
  // Rider must be registered before a scene that names it is loaded.
  void SetUp() override { fx.types.add<Rider>(); }
  // Values come back as JSON text, so a string keeps its quotes ("\"idle\"") and a missing value
  // reads "null". A path that does not parse fails the test and gives an empty string.
  std::string watch(const std::string& path) {
    auto w = WatchPath::parse(path);
    EXPECT_TRUE(w) << w.message();
    return w ? readWatch(fx.engine(), *w) : "";
  }
  SceneFixture fx;
};

// No frame runs here, so Rider has not yet overwritten the defaults, and the state is already
// chosen once loading ends.
TEST_F(AnimationTest, DeclaredDefaultsHoldFromCreation) {
  fx.load(kScene);
  Animator& a = fx.component<Animator>("hero");
  EXPECT_TRUE(a.getBool("isGround"));
  EXPECT_FLOAT_EQ(a.getFloat("run"), 0.25f);
  EXPECT_EQ(a.state(), "idle");
  EXPECT_EQ(watch("hero.Animator.param.run"), "0.25");
  EXPECT_EQ(watch("hero.Animator.state"), "\"idle\"");
}

TEST_F(AnimationTest, FirstMatchingStateWinsAtTheEndOfTheFrame) {
  auto& host = fx.load(kScene);
  Rider& rider = fx.component<Rider>("hero");
  struct Case {
    bool start, ground, goal;
    float run;
    const char* state;
  };
  // Each row differs from its neighbours in what decides the state. A run of exactly 0.5 fails the
  // ">" condition and falls through to running, while 0.6 reaches sprint; the last row shows that
  // goal needs neither Start nor isGround.
  const Case cases[] = {
      {false, true, false, 0.0f, "idle"},   {true, false, false, 0.0f, "air"},
      {true, true, false, 0.0f, "running"}, {true, true, false, 0.5f, "running"},  // strictly above
      {true, true, false, 0.6f, "sprint"},  {true, true, true, 0.6f, "goal"},
      {false, false, true, 0.0f, "goal"},
  };
  for (const Case& c : cases) {
    rider.start = c.start;
    rider.ground = c.ground;
    rider.goal = c.goal;
    rider.run = c.run;
    // One frame is enough: Rider's update passes the fields on, and the state is chosen at the end
    // of that same frame.
    host.runFrame();
    EXPECT_EQ(fx.component<Animator>("hero").state(), c.state);
    EXPECT_EQ(watch("hero.Animator.state"), "\"" + std::string(c.state) + "\"");
  }
}

TEST_F(AnimationTest, UndeclaredParameterWarnsOncePerNameAndChangesNothing) {
  auto& host = fx.load(kScene);
  host.run(5);  // the rider sets "isGrund" every frame
  Animator& a = fx.component<Animator>("hero");
  a.setFloat("speed", 3.0f);
  // A different value under the same name must not warn again, as the warning is counted per name,
  // not per call.
  a.setFloat("speed", 4.0f);
  a.setFloat("Start", 1.0f);  // declared, but as a bool
  a.setFloat("Start", 1.0f);
  const MemoryLogSink& log = host.logLines();
  EXPECT_EQ(log.count("Animator on \"hero\": parameter \"isGrund\" is not declared"), 1);
  EXPECT_EQ(log.count("Animator on \"hero\": parameter \"speed\" is not declared"), 1);
  EXPECT_EQ(log.count("Animator on \"hero\": parameter \"Start\" is a bool, not a float"), 1);
  // The total shows that nothing else warned: one line each for isGrund, speed and Start, despite
  // five frames and repeated calls.
  EXPECT_EQ(log.count(LogLevel::Warning), 3);
  // No frame has run since the mistyped setFloat, so this reads its direct effect: 1.0 was not
  // converted to true.
  EXPECT_FALSE(a.getBool("Start"));
  EXPECT_EQ(watch("hero.Animator.param.isGrund"), "null");
}

TEST_F(AnimationTest, SceneDataErrorsNameTheProblem) {
  struct Case {
    const char* field;
    const char* error;
  };
  // The first three rows break parameter declarations: an unknown type, a default of the wrong
  // type and a repeated name. The last two break conditions: a bare number, and a comparison
  // operator that is not accepted.
  const Case cases[] = {
      {R"("parameters": [ { "name": "a", "type": "int" } ])", "type must be \"bool\" or \"float\""},
      {R"("parameters": [ { "name": "a", "type": "bool", "default": 1 } ])", "default must be a boolean"},
      {R"("parameters": [ { "name": "a", "type": "bool" }, { "name": "a", "type": "float" } ])", "declared twice"},
      {R"("states": [ { "name": "s", "when": { "a": 3 } } ])", "expected true, false or"},
      {R"("states": [ { "name": "s", "when": { "a": { ">=": 3 } } } ])", "a float condition is"},
  };
  for (const Case& c : cases) {
    // A fresh host for each row keeps one failed load from affecting the next.
    HostCore host(fx.types, SceneFixture::defaultOptions());
    const std::string scene =
        std::string(R"({ "objects": [ { "id": "x", "components": [ { "type": "Animator", )") + c.field + " } ] } ] }";
    const auto loaded = host.loadSceneText(scene);
    EXPECT_FALSE(loaded) << c.field;
    std::string all;
    // Loading can report several errors, so they are joined and searched for the expected
    // fragment, wherever it appears.
    for (const auto& e : loaded.errors()) all += e + "\n";
    EXPECT_NE(all.find(c.error), std::string::npos) << all;
  }
}

}  // namespace
}  // namespace runner::test
