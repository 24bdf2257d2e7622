// GroundDissolveController: the "_Cutoff" of each piece's own material from its distance ahead of
// the player.
#include <gtest/gtest.h>

#include <string>

#include "effects/ground_dissolve_controller.hpp"
#include "effects/register.hpp"
#include "engine/reflect.hpp"
#include "engine/rendering.hpp"
#include "support/case_name.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

const PropertyId kCutoff = PropertyId::of("_Cutoff");

class GroundDissolveTest : public ::testing::Test {
 protected:
  GroundDissolveTest() : fx(SceneFixture::withoutPhysics()) { registerEffectTypes(fx.types); }
  // A piece on the shared ground material; `fields` tunes its controller.
  static std::string piece(const std::string& id, float z, const std::string& fields = "") {
    return R"({ "id": ")" + id + R"(", "position": [2, -1, )" + std::to_string(z) + R"(], "components": [
      { "type": "Renderer", "material": "materials/ground.json" },
      { "type": "GroundDissolveController", "player": "player" )" + fields + R"( } ] })";
  }
  float cutoff(const std::string& id) {
    const Material* m = fx.component<Renderer>(id).drawnMaterial();
    EXPECT_TRUE(m != nullptr && m->hasFloat(kCutoff)) << id;
    return m ? m->getFloat(kCutoff) : -1.0f;
  }
  SceneFixture fx;
};

struct CutoffCase {
  float disappearDistance, fadeRange, ahead, cutoff;
};

class CutoffTable : public GroundDissolveTest, public ::testing::WithParamInterface<CutoffCase> {};

TEST_P(CutoffTable, CutoffIsTheClampedRampOfTheDistanceAhead) {
  const CutoffCase c = GetParam();
  const std::string fields = R"(, "disappearDistance": )" + std::to_string(c.disappearDistance) +
                             R"(, "fadeRange": )" + std::to_string(c.fadeRange);
  auto& host = fx.load(R"({ "objects": [ { "id": "player", "position": [-3, 4, 100] }, )" +
                       piece("piece", 100 + c.ahead, fields) + "] }");
  host.runFrame();
  EXPECT_FLOAT_EQ(cutoff("piece"), c.cutoff);
}

std::string cutoffCaseName(const ::testing::TestParamInfo<CutoffCase>& c) {
  return "Distance" + numberName(c.param.disappearDistance) + "Ahead" + numberName(c.param.ahead);
}

INSTANTIATE_TEST_SUITE_P(
    Defaults, CutoffTable,
    ::testing::Values(CutoffCase{10, 5, 12.5f, 0.5f}, CutoffCase{10, 5, 10, 0}, CutoffCase{10, 5, 4, 0},
                      CutoffCase{10, 5, -6, 0},  // behind the player
                      CutoffCase{10, 5, 15, 1}, CutoffCase{10, 5, 60, 1}),
    cutoffCaseName);
INSTANTIATE_TEST_SUITE_P(
    EmptyRamp, CutoffTable,
    ::testing::Values(CutoffCase{10, 0, -5, 0}, CutoffCase{10, 0, 10, 0}, CutoffCase{10, 0, 50, 0},
                      // Too short to change 1000 in single precision: still an empty ramp.
                      CutoffCase{1000, 1e-5f, 2000, 0}),
    cutoffCaseName);
INSTANTIATE_TEST_SUITE_P(
    ReversedRamp, CutoffTable,
    ::testing::Values(CutoffCase{10, -5, -8, 1}, CutoffCase{10, -5, 5, 1}, CutoffCase{10, -5, 7.5f, 0.5f},
                      CutoffCase{10, -5, 10, 0}, CutoffCase{10, -5, 30, 0}),
    cutoffCaseName);

TEST_F(GroundDissolveTest, PiecesSharingAMaterialFadeOnTheirOwnAsThePlayerAdvances) {
  auto& host = fx.load(R"({ "objects": [ { "id": "player", "position": [0, 0, 0] }, )" +
                       piece("near", 12.5f) + ", " + piece("far", 20) + "] }");
  host.runFrame();
  EXPECT_FLOAT_EQ(cutoff("near"), 0.5f);
  EXPECT_FLOAT_EQ(cutoff("far"), 1.0f);
  fx.object("player").setPosition(Vec3(0, 0, 7.5f));
  host.runFrame();
  EXPECT_FLOAT_EQ(cutoff("near"), 0.0f);
  EXPECT_FLOAT_EQ(cutoff("far"), 0.5f);
  // The scene's material itself is never written.
  EXPECT_FLOAT_EQ(fx.component<Renderer>("near").sharedMaterial()->getFloat(kCutoff), 0.0f);
  EXPECT_NE(fx.component<Renderer>("near").drawnMaterial(), fx.component<Renderer>("far").drawnMaterial());
}

TEST_F(GroundDissolveTest, APieceWithoutARendererLogsEveryFrame) {
  auto& host = fx.load(R"({ "objects": [ { "id": "player" },
    { "id": "bare", "components": [ { "type": "GroundDissolveController", "player": "player" } ] } ] })");
  host.run(3);
  // Once in the start step, then in every frame step.
  EXPECT_EQ(host.logLines().count("GroundDissolveController on \"bare\": reference \"material\""), 4);
}

// A row of pieces 2 units apart from z = 0, each holding the cut-off of its own distance ahead after
// every frame, while the player runs, jumps back, a piece is hidden and shown again, and the first
// piece (the one whose frame step does the work for the row) is destroyed.
TEST_F(GroundDissolveTest, EveryPieceHoldsItsOwnCutoffWhateverThePlayerDoes) {
  std::string objects = R"({ "id": "player", "position": [0, 0, 0] })";
  const int pieces = 40;
  for (int i = 0; i < pieces; ++i) objects += ", " + piece("p" + std::to_string(i), 2.0f * static_cast<float>(i));
  auto& host = fx.load(R"({ "objects": [ )" + objects + "] }");
  SceneObject& player = fx.object("player");
  const auto expectEveryCutoff = [&](int frame) {
    for (int i = 0; i < pieces; ++i) {
      const std::string id = "p" + std::to_string(i);
      SceneObject* o = fx.engine().findObject(id);
      if (o == nullptr || !o->activeInHierarchy()) continue;
      // The controller's own float steps, with its defaults: 0 up to 10 ahead, 1 from 15.
      const float ahead = o->position().z - player.position().z;
      const float t = (ahead - 10.0f) / (15.0f - 10.0f);
      const float want = t < 0.0f ? 0.0f : (t < 1.0f ? t : 1.0f);
      ASSERT_EQ(cutoff(id), want) << id << " in frame " << frame;
    }
  };
  for (int frame = 1; frame <= 90; ++frame) {
    // Forward 1.3 a frame, back to the start at frame 40, backwards from frame 70.
    const float z = player.position().z;
    player.setPosition(Vec3(0, 0, frame == 40 ? 0.0f : (frame > 70 ? z - 2.1f : z + 1.3f)));
    if (frame == 10) fx.engine().destroy(&fx.object("p0"));
    if (frame == 20) fx.object("p17").setActive(false);
    if (frame == 30) fx.object("p17").setActive(true);
    host.runFrame();
    expectEveryCutoff(frame);
  }
  EXPECT_EQ(host.logLines().count(LogLevel::Error), 0);
}

// What happens to a row of pieces between two frames, in each case; after every frame each piece
// still holds the cut-off of its own distance ahead of its own player, as if it computed its own.
struct ChangeCase {
  const char* name;
  bool physics;        // a physics world, with gravity along −z
  const char* scene;   // extra objects (the row's pieces are p0 … p39, 2 units apart; "player")
  void (*change)(SceneFixture& fx, int frame);
};

class PieceChanges : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(PieceChanges, EveryPieceHoldsTheCutoffOfItsOwnDistance) {
  const ChangeCase& c = GetParam();
  SceneFixture fx(c.physics ? SceneFixture::defaultOptions() : SceneFixture::withoutPhysics());
  registerEffectTypes(fx.types);
  std::string objects = R"({ "id": "player", "position": [0, 0, 0] }, { "id": "other", "position": [0, 0, 30] })";
  for (int i = 0; i < 40; ++i) {
    const std::string id = "p" + std::to_string(i);
    objects += R"(, { "id": ")" + id + R"(", "position": [2, -1, )" + std::to_string(2 * i) + R"(], "components": [
      { "type": "Renderer", "material": "materials/ground.json" },
      { "type": "GroundDissolveController", "player": "player" } ] })";
  }
  const std::string settings = c.physics ? R"("settings": { "gravity": [0, 0, -9.81] }, )" : "";
  auto& host = fx.load("{ " + settings + R"("objects": [ )" + objects + c.scene + "] }");
  const auto playerOf = [&](const std::string& id) {
    const Ref<SceneObject>* p = nullptr;
    const auto& controller = fx.component<GroundDissolveController>(id);
    const FieldInfo* field = controller.type().findField("player");
    p = static_cast<const Ref<SceneObject>*>(field->address(const_cast<GroundDissolveController&>(controller)));
    return p->get();
  };
  for (int frame = 1; frame <= 80; ++frame) {
    SceneObject& player = fx.object("player");
    player.setPosition(player.position() + Vec3(0, 0, 0.7f));
    c.change(fx, frame);
    host.runFrame();
    for (const auto& o : fx.engine().objects()) {
      if (o->getComponent<GroundDissolveController>() == nullptr || !o->activeInHierarchy()) continue;
      const SceneObject* own = playerOf(o->id());
      const float ahead = o->position().z - own->position().z;
      const float t = (ahead - 10.0f) / (15.0f - 10.0f);
      const float want = t < 0.0f ? 0.0f : (t < 1.0f ? t : 1.0f);
      const Material* m = o->getComponent<Renderer>()->drawnMaterial();
      ASSERT_TRUE(m != nullptr) << o->id();
      ASSERT_EQ(m->getFloat(kCutoff), want) << c.name << ": " << o->id() << " in frame " << frame;
    }
  }
  EXPECT_EQ(host.logLines().count(LogLevel::Error), 0);
}

const ChangeCase kChanges[] = {
    {"MovedByCodeTowardThePlayer", false, "",
     [](SceneFixture& fx, int) {
       SceneObject& p = fx.object("p20");
       p.setPosition(p.position() - Vec3(0, 0, 0.5f));
     }},
    {"MovedByCodeEveryFewFrames", false, "",
     [](SceneFixture& fx, int frame) {
       if (frame % 7 == 0)
         for (const char* id : {"p3", "p25", "p31"}) fx.object(id).setPosition(Vec3(2, -1, 20.0f + static_cast<float>(frame) * 0.9f));
     }},
    {"MovedWithTheirParent", false,
     R"(, { "id": "bundle", "position": [0, 0, 40] },
        { "id": "c0", "parent": "bundle", "position": [0, 0, 0], "components": [
          { "type": "Renderer", "material": "materials/ground.json" },
          { "type": "GroundDissolveController", "player": "player" } ] },
        { "id": "c1", "parent": "bundle", "position": [0, 0, 6], "components": [
          { "type": "Renderer", "material": "materials/ground.json" },
          { "type": "GroundDissolveController", "player": "player" } ] })",
     [](SceneFixture& fx, int frame) {
       SceneObject& b = fx.object("bundle");
       if (frame > 10) b.setPosition(b.position() - Vec3(0, 0, 0.6f));
     }},
    {"MovedByPhysics", true,
     R"(, { "id": "falling", "position": [2, -1, 60], "components": [
          { "type": "Rigidbody" }, { "type": "BoxCollider", "size": [1, 1, 1] },
          { "type": "Renderer", "material": "materials/ground.json" },
          { "type": "GroundDissolveController", "player": "player" } ] })",
     [](SceneFixture&, int) {}},
    {"GivenAnotherPlayer", false, "",
     [](SceneFixture& fx, int frame) {
       if (frame == 15) fx.component<GroundDissolveController>("p22").setPlayer(&fx.object("other"));
       if (frame == 40) fx.component<GroundDissolveController>("p22").setPlayer(&fx.object("player"));
       if (frame == 25) fx.component<GroundDissolveController>("p30").setPlayer(&fx.object("other"));
     }},
    {"MovedWhileHiddenAndShownAgain", false, "",
     [](SceneFixture& fx, int frame) {
       if (frame == 10) fx.object("p24").setActive(false);
       if (frame == 12) fx.object("p24").setPosition(Vec3(2, -1, 12));
       if (frame == 20) fx.object("p24").setActive(true);
       if (frame == 30) fx.object("p0").setActive(false);  // the piece doing the work for the row
       if (frame == 33) fx.object("p0").setPosition(Vec3(2, -1, 40));
       if (frame == 35) fx.object("p0").setActive(true);
     }},
};

INSTANTIATE_TEST_SUITE_P(Pieces, PieceChanges, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<ChangeCase>& i) { return std::string(i.param.name); });

TEST_F(GroundDissolveTest, APlayerDestroyedLeavesEveryPieceLoggingEveryFrame) {
  auto& host = fx.load(R"({ "objects": [ { "id": "player" }, )" + piece("a", 12) + ", " + piece("b", 30) + "] }");
  host.run(2);
  fx.engine().destroy(&fx.object("player"));
  host.run(4);  // the player is swept at the end of frame 3
  for (const char* id : {"a", "b"})
    EXPECT_EQ(host.logLines().count("GroundDissolveController on \"" + std::string(id) + "\": reference \"player\""), 3)
        << id;
}

}  // namespace
}  // namespace runner::test
