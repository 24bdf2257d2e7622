// The animation table: an Animator's states naming clips of the character's model, played as
// layers that cross-fade, with blends and rates from its parameters; and the pose sampled from
// the clips (step, linear and cubic keys, blends, joint matrices).
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "backends/gltf/gltf_reader.hpp"
#include "engine/animation.hpp"
#include "engine/model_pose.hpp"
#include "engine/rendering.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

// Drives an Animator with the character model through a small scene, then samples clips and poses
// nodes without a scene. The scene tests splice a state list into one hero object, set parameters,
// run frames and compare the clip shares and layer text that the Animator reports. With frames of
// 0.05 s, a fade of 0.1 s lasts two frames, which is what the expected shares rest on. The pose
// tests build channels by hand for exact key values, and use the model file for joint matrices and
// blended clips.
constexpr float kFrame = 0.05f;

class AnimationTable : public ::testing::Test {
 protected:
  // The reader has to be set before load() runs, because the scene names a .glb model and the
  // tests look its clips up by name.
  AnimationTable() : fx(options()) { fx.types.setModelReader(&gltf::readModel); }
  static HostOptions options() {
    HostOptions o = SceneFixture::defaultOptions();
    o.frameTime = kFrame;
    o.physics = false;
    return o;
  }
  // `states` goes between the brackets of the JSON array as it is, so it must be a comma-separated
  // list of state objects without brackets of its own. Conditions in it can use Start, Goal and
  // run, the parameters declared here.
  void load(const std::string& states) {
    fx.load(R"({ "objects": [ { "id": "hero", "components": [
      { "type": "Renderer", "model": "models/character.glb" },
      { "type": "Animator", "parameters": [ { "name": "Start", "type": "bool" }, { "name": "Goal", "type": "bool" },
                                            { "name": "run", "type": "float", "default": 0 } ],
        "states": [ )" + states + R"( ] } ] } ] })");
  }
  Animator& animator() { return fx.component<Animator>("hero"); }
  const Model& model() { return *fx.component<Renderer>("hero").model(); }
  std::int32_t clip(const char* name) { return model().findClip(name); }
  /// (clip name, share) of what plays now, newest first.
  std::vector<std::pair<std::string, float>> playing() {
    std::vector<std::pair<std::string, float>> out;
    for (const Animator::ClipPlay& p : animator().playing(model()))
      out.emplace_back(model().clips[static_cast<std::size_t>(p.clip)].name, p.weight);
    return out;
  }
  // The watch text is JSON with one [state name, clip time, weight] row per layer. It names states
  // ("idle"), whereas playing() names clips ("Idle").
  std::string layers() {
    std::string out;
    animator().watchValue("layers", out);
    return out;
  }

  SceneFixture fx;
};

// Order matters: goal comes before run, so it wins when both flags are set, and idle has no
// condition, so it catches the rest. Idle's long fade against run's short one lets layers overlap
// when the state changes quickly.
const char* const kTable = R"(
  { "name": "goal", "when": { "Goal": true }, "clip": "Goal", "fade": 0.2, "loop": false },
  { "name": "run", "when": { "Start": true }, "clip": "Run", "fade": 0.1, "speed": 2 },
  { "name": "idle", "clip": "Idle", "fade": 0.5 })";

TEST_F(AnimationTable, TheCurrentStatesClipPlaysWholeFromTheStart) {
  load(kTable);
  EXPECT_EQ(playing(), (std::vector<std::pair<std::string, float>>{{"Idle", 1.0f}}));
  fx.host().run(2);
  // Two frames of 0.05 s put the clip at 0.1 s, and the first state has full weight without fading
  // in.
  EXPECT_EQ(layers(), R"([["idle",0.1,1]])");
}

TEST_F(AnimationTable, ANewStateFadesInOverTheOldOneThenTakesTheWholePose) {
  load(kTable);
  fx.host().run(1);
  animator().setBool("Start", true);
  fx.host().run(1);  // the state changes at the end of this frame
  EXPECT_EQ(animator().state(), "run");
  auto shares = playing();
  ASSERT_EQ(shares.size(), 1u) << "a layer fading in from nothing has no share yet";
  EXPECT_EQ(shares[0].first, "Idle");
  fx.host().run(1);  // half of the 0.1 s fade
  shares = playing();
  ASSERT_EQ(shares.size(), 2u);
  EXPECT_EQ(shares[0].first, "Run");
  EXPECT_NEAR(shares[0].second, 0.5f, 1e-5f);
  EXPECT_EQ(shares[1].first, "Idle");
  // Idle gives up exactly what Run gains, so the shares of a cross-fade still add up to 1.
  EXPECT_NEAR(shares[0].second + shares[1].second, 1.0f, 1e-6f);
  fx.host().run(1);
  // The second 0.05 s completes the 0.1 s fade, and the covered Idle layer is no longer reported.
  EXPECT_EQ(playing(), (std::vector<std::pair<std::string, float>>{{"Run", 1.0f}}));
  // Played at twice its speed: three frames in after its start, two of them counted.
  const auto play = animator().playing(model());
  // Two counted frames at speed 2 give 2 * 2 * 0.05 = 0.2 s. The fmod is there because Run loops
  // and its time wraps at the clip's duration.
  EXPECT_NEAR(play[0].time, std::fmod(2 * 2 * kFrame, model().clips[static_cast<std::size_t>(clip("Run"))].duration), 1e-5f);
}

TEST_F(AnimationTable, AClipThatDoesNotLoopHoldsItsLastFrame) {
  load(kTable);
  animator().setBool("Goal", true);
  fx.host().run(200);  // ten seconds
  const auto play = animator().playing(model());
  ASSERT_EQ(play.size(), 1u);
  // Exact equality is meant: the time is held at the duration itself, neither wrapped nor left
  // running to 10 s.
  EXPECT_EQ(play[0].time, model().clips[static_cast<std::size_t>(clip("Goal"))].duration);
}

TEST_F(AnimationTable, ABlendByAParameterSharesBetweenNeighbours) {
  load(R"({ "name": "run", "clips": [ { "clip": "Idle", "at": 0 }, { "clip": "Run", "at": 0.8 }, { "clip": "Climb", "at": 1.2 } ],
            "blendBy": "run", "speedBy": "run" })");
  struct Case {
    float run;
    std::vector<std::pair<std::string, float>> shares;
  };
  // Shares are linear between the two neighbouring "at" values: 0.2 is 0.2 / 0.8 = 0.25 of the way
  // from Idle to Run, and 1.1 is 0.3 / 0.4 = 0.75 of the way from Run to Climb. Values below 0 or
  // above 1.2 stay on the end clip, and a clip with no share is left out.
  for (const Case& c : std::vector<Case>{{-1.0f, {{"Idle", 1.0f}}},
                                         {0.2f, {{"Idle", 0.75f}, {"Run", 0.25f}}},
                                         {0.8f, {{"Run", 1.0f}}},
                                         {1.1f, {{"Run", 0.25f}, {"Climb", 0.75f}}},
                                         {5.0f, {{"Climb", 1.0f}}}}) {
    animator().setFloat("run", c.run);
    // No frame runs between setting the parameter and reading, so the shares must come from the
    // parameter's present value.
    const auto got = playing();
    ASSERT_EQ(got.size(), c.shares.size()) << c.run;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, c.shares[i].first) << c.run;
      EXPECT_NEAR(got[i].second, c.shares[i].second, 1e-5f) << c.run;
    }
  }
  // The rate follows the parameter too: none at 0.
  animator().setFloat("run", 0.0f);
  fx.host().run(3);
  EXPECT_EQ(layers(), R"([["run",0,1]])");
}

TEST_F(AnimationTable, AStateWithoutClipsLeavesTheClipsBeforeItPlaying) {
  load(R"({ "name": "run", "when": { "Start": true }, "clip": "Run", "fade": 0 }, { "name": "idle" })");
  // Idle is the state here but names no clip, so there is nothing to play until Run has started.
  EXPECT_TRUE(playing().empty());
  animator().setBool("Start", true);
  fx.host().run(2);
  animator().setBool("Start", false);
  fx.host().run(2);
  EXPECT_EQ(animator().state(), "idle");
  // With a fade of 0, Run has the whole pose at once, and going back to idle adds no layer that
  // could cover it.
  EXPECT_EQ(playing(), (std::vector<std::pair<std::string, float>>{{"Run", 1.0f}}));
}

TEST_F(AnimationTable, QuickChangesKeepAtMostFourLayers) {
  load(kTable);
  // Start flips every frame, while even the shorter fade needs two, so no fade finishes before the
  // next change and layers would pile up without the limit.
  for (int i = 0; i < 12; ++i) {
    animator().setBool("Start", i % 2 == 0);
    fx.host().run(1);
  }
  const auto got = playing();
  EXPECT_LE(got.size(), Animator::kMaxLayers);
  float sum = 0.0f;
  for (const auto& [name, share] : got) sum += share;
  // Dropping layers to keep the limit must not lose weight: the remaining shares still make a
  // whole pose.
  EXPECT_NEAR(sum, 1.0f, 1e-5f);
}

// --- The pose -------------------------------------------------------------------------------------

ModelChannel channel(ModelChannel::Interpolation how, std::vector<float> times, std::vector<float> values) {
  ModelChannel c;
  c.node = 0;
  c.path = ModelChannel::Path::Translation;
  c.interpolation = how;
  c.times = std::move(times);
  c.values = std::move(values);
  return c;
}

// The pose has one entry because channel() targets node 0; a channel for a higher node would need
// a longer pose.
float sampledX(const ModelChannel& c, float time) {
  ModelClip clip;
  clip.channels.push_back(c);
  std::vector<NodeTransform> pose(1);
  sampleClip(clip, time, pose);
  return pose[0].translation.x;
}

TEST(ModelPose, KeysAreSteppedLinearOrCubic) {
  using I = ModelChannel::Interpolation;
  const auto step = channel(I::Step, {0, 1}, {0, 0, 0, 10, 0, 0});
  const auto linear = channel(I::Linear, {0, 1}, {0, 0, 0, 10, 0, 0});
  // Cubic: (in-tangent, value, out-tangent) per key; zero tangents ease in and out.
  const auto cubic = channel(I::CubicSpline, {0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0});
  EXPECT_EQ(sampledX(step, 0.7f), 0.0f);
  EXPECT_EQ(sampledX(step, 1.5f), 10.0f);
  EXPECT_FLOAT_EQ(sampledX(linear, 0.25f), 2.5f);
  // Times before the first key or after the last take that key's value, with no extrapolation.
  EXPECT_FLOAT_EQ(sampledX(linear, -1.0f), 0.0f);
  EXPECT_FLOAT_EQ(sampledX(linear, 3.0f), 10.0f);
  EXPECT_FLOAT_EQ(sampledX(cubic, 0.5f), 5.0f);
  // With zero tangents the curve is 10 * (3t² − 2t³); at t = 0.25 that is 10 * (0.1875 − 0.03125)
  // = 1.5625, below the linear 2.5.
  EXPECT_FLOAT_EQ(sampledX(cubic, 0.25f), 10.0f * (3 * 0.0625f - 2 * 0.015625f));
}

TEST(ModelPose, TheCharacterAtRestNeedsNoJointMoved) {
  AssetStore store(RUNNER_SOURCE_DIR "/assets");
  store.setModelReader(&gltf::readModel);
  const Model& m = **store.model("models/character.glb");
  PoseScratch scratch;
  // An empty play list leaves the nodes in the model's rest pose.
  poseNodes(m, {}, scratch);
  std::vector<Mat4> joints(m.skins[0].joints.size());
  jointMatrices(m, 0, scratch.world, joints);
  // At rest each joint's world matrix cancels its inverse bind matrix, so every result is the
  // identity and skinning leaves the vertices where they are.
  for (const Mat4& j : joints)
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) EXPECT_NEAR(j[c][r], c == r ? 1.0f : 0.0f, 1e-5f);
  // Posed lying on its back (the Miss clip), the head is near the ground, behind the middle.
  const Animator::ClipPlay miss[] = {{m.findClip("Miss"), 0.0f, 1.0f}};
  poseNodes(m, miss, scratch);
  // Column 3 of a world matrix is its translation. A skin's joint list holds node indices, so
  // joints[3] must be looked up before indexing `world`.
  const Vec3 head(scratch.world[static_cast<std::size_t>(m.skins[0].joints[3])][3]);
  EXPECT_NEAR(head.y, -0.75f, 0.05f);
  EXPECT_NEAR(head.z, -0.9f, 0.05f);
  // Half Run and half Idle lies between them.
  const Animator::ClipPlay half[] = {{m.findClip("Run"), 0.1f, 0.5f}, {m.findClip("Idle"), 0.0f, 0.5f}};
  poseNodes(m, half, scratch);
  // Each node's height must be finite, so mixing two clips at half weight has produced no NaN or
  // infinity there.
  for (const Mat4& w : scratch.world) EXPECT_TRUE(std::isfinite(w[3][1]));
}

}  // namespace
}  // namespace runner::test
