// GroundDissolveController: the "_Cutoff" of each piece's own material from its distance ahead of
// the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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

// What happens to a row of pieces in each case, between two frames or during the frame steps (by
// a behaviour with its step among the pieces'); after every frame each piece holds the cut-off it
// would hold if it computed its own in its own step: of its distance ahead of its own player, as
// they were when its step came.
struct ChangeCase {
  const char* name;
  bool physics;       // a physics world, with gravity along −z
  const char* scene;  // extra objects (the row's pieces are p0 … p39, 2 units apart; "player")
  void (*change)(SceneFixture& fx, int frame);
  // Where the change is made: -1 before the frame, else in the frame step of a behaviour made
  // after that many of the row's pieces (0: before them all; the first piece does the row's work).
  int during = -1;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

// Runs ChangeCase::change in its frame step.
class StepChange : public Behaviour {
 public:
  static void describe(Describe<StepChange>& d) { d.type("StepChange"); }
  void onUpdate() override {
    if (change != nullptr) change(*fx, static_cast<int>(time().frameCount));
  }
  void (*change)(SceneFixture&, int) = nullptr;
  SceneFixture* fx = nullptr;
};

class PieceChanges : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(PieceChanges, EveryPieceHoldsTheCutoffOfItsOwnDistanceWhenItsStepCame) {
  const ChangeCase& c = GetParam();
  SceneFixture fx(c.physics ? SceneFixture::defaultOptions() : SceneFixture::withoutPhysics());
  registerEffectTypes(fx.types);
  fx.types.add<StepChange>();
  const std::string changer = R"(, { "id": "changer", "components": [ { "type": "StepChange" } ] })";
  std::string objects = R"({ "id": "player", "position": [0, 0, 0] }, { "id": "other", "position": [0, 0, 30] })";
  for (int i = 0; i < 40; ++i) {
    if (i == c.during) objects += changer;
    const std::string id = "p" + std::to_string(i);
    objects += R"(, { "id": ")" + id + R"(", "position": [2, -1, )" + std::to_string(2 * i) + R"(], "components": [
      { "type": "Renderer", "material": "materials/ground.json" },
      { "type": "GroundDissolveController", "player": "player" } ] })";
  }
  if (c.during < 0 || c.during >= 40) objects += changer;
  const std::string settings = c.physics ? R"("settings": { "gravity": [0, 0, -9.81] }, )" : "";
  auto& host = fx.load("{ " + settings + R"("objects": [ )" + objects + c.scene + "] }");
  StepChange& step = fx.component<StepChange>("changer");
  step.fx = &fx;
  const auto playerOf = [&](const SceneObject& o) {
    auto& controller = *o.getComponent<GroundDissolveController>();
    const FieldInfo* field = controller.type().findField("player");
    return static_cast<const Ref<SceneObject>*>(field->address(controller))->get();
  };
  // Each piece's distance ahead of its player now (NaN while hidden), and the cut-off it holds.
  struct Piece {
    const SceneObject* object;
    bool afterTheChange;  // its step comes after the change's
    float ahead = 0.0f;
    float want = -1.0f;
  };
  // The row's pieces made before the changer step before the change; the others after it.
  std::vector<Piece> pieces;
  for (int i = 0; i < 40; ++i) pieces.push_back({&fx.object("p" + std::to_string(i)), c.during < 0 || i >= c.during});
  for (const auto& o : fx.engine().objects())
    if (o->getComponent<GroundDissolveController>() != nullptr &&
        std::none_of(pieces.begin(), pieces.begin() + 40, [&](const Piece& p) { return p.object == o.get(); }))
      pieces.push_back({o.get(), true});
  const auto measure = [&](Piece& p) {
    p.ahead = p.object->activeInHierarchy() ? p.object->position().z - playerOf(*p.object)->position().z
                                            : std::nanf("");
  };
  for (int frame = 1; frame <= 80; ++frame) {
    SceneObject& player = fx.object("player");
    player.setPosition(player.position() + Vec3(0, 0, 0.7f));
    if (c.during < 0) {
      c.change(fx, frame);
    } else {
      step.change = c.change;
    }
    for (Piece& p : pieces)
      if (!p.afterTheChange) measure(p);
    host.runFrame();
    for (Piece& p : pieces) {
      if (p.afterTheChange) measure(p);
      // The controller's own float steps, with its defaults: 0 up to 10 ahead, 1 from 15; a piece
      // hidden when its step came keeps what it held.
      if (!std::isnan(p.ahead)) {
        const float t = (p.ahead - 10.0f) / (15.0f - 10.0f);
        p.want = t < 0.0f ? 0.0f : (t < 1.0f ? t : 1.0f);
      }
      if (!p.object->activeInHierarchy() || p.want < 0.0f) continue;
      const Material* m = p.object->getComponent<Renderer>()->drawnMaterial();
      ASSERT_TRUE(m != nullptr) << p.object->id();
      ASSERT_EQ(m->getFloat(kCutoff), p.want) << c.name << ": " << p.object->id() << " in frame " << frame;
    }
  }
  EXPECT_EQ(host.logLines().count(LogLevel::Error), 0);
}

void movedTowardThePlayer(SceneFixture& fx, int) {
  SceneObject& p = fx.object("p20");
  p.setPosition(p.position() - Vec3(0, 0, 0.5f));
}
void givenAnotherPlayer(SceneFixture& fx, int frame) {
  if (frame == 15) fx.component<GroundDissolveController>("p22").setPlayer(&fx.object("other"));
  if (frame == 40) fx.component<GroundDissolveController>("p22").setPlayer(&fx.object("player"));
  if (frame == 25) fx.component<GroundDissolveController>("p30").setPlayer(&fx.object("other"));
}
void movedWhileHiddenAndShownAgain(SceneFixture& fx, int frame) {
  if (frame == 10) fx.object("p24").setActive(false);
  if (frame == 12) fx.object("p24").setPosition(Vec3(2, -1, 12));
  if (frame == 20) fx.object("p24").setActive(true);
  if (frame == 30) fx.object("p0").setActive(false);  // the piece doing the work for the row
  if (frame == 33) fx.object("p0").setPosition(Vec3(2, -1, 40));
  if (frame == 35) fx.object("p0").setActive(true);
}
constexpr const char* kBundle = R"(, { "id": "bundle", "position": [0, 0, 40] },
        { "id": "c0", "parent": "bundle", "position": [0, 0, 0], "components": [
          { "type": "Renderer", "material": "materials/ground.json" },
          { "type": "GroundDissolveController", "player": "player" } ] },
        { "id": "c1", "parent": "bundle", "position": [0, 0, 6], "components": [
          { "type": "Renderer", "material": "materials/ground.json" },
          { "type": "GroundDissolveController", "player": "player" } ] })";
void movedWithTheirParent(SceneFixture& fx, int frame) {
  SceneObject& b = fx.object("bundle");
  if (frame > 10) b.setPosition(b.position() - Vec3(0, 0, 0.6f));
}

const ChangeCase kChanges[] = {
    {"MovedByCodeTowardThePlayer", false, "", movedTowardThePlayer},
    {"MovedByCodeEveryFewFrames", false, "",
     [](SceneFixture& fx, int frame) {
       if (frame % 7 == 0)
         for (const char* id : {"p3", "p25", "p31"}) fx.object(id).setPosition(Vec3(2, -1, 20.0f + static_cast<float>(frame) * 0.9f));
     }},
    {"MovedWithTheirParent", false, kBundle, movedWithTheirParent},
    {"MovedByPhysics", true,
     R"(, { "id": "falling", "position": [2, -1, 60], "components": [
          { "type": "Rigidbody" }, { "type": "BoxCollider", "size": [1, 1, 1] },
          { "type": "Renderer", "material": "materials/ground.json" },
          { "type": "GroundDissolveController", "player": "player" } ] })",
     [](SceneFixture&, int) {}},
    {"GivenAnotherPlayer", false, "", givenAnotherPlayer},
    {"MovedWhileHiddenAndShownAgain", false, "", movedWhileHiddenAndShownAgain},
    // The same changes made by a behaviour during the frame steps: before the row's, between the
    // first piece's (which does the row's work) and the changed pieces', and after them all.
    {"MovedByCodeInAStepBeforeTheRow", false, "", movedTowardThePlayer, 0},
    {"MovedByCodeInAStepBeforeThePiece", false, "", movedTowardThePlayer, 10},
    {"MovedByCodeInAStepAfterThePiece", false, "", movedTowardThePlayer, 30},
    {"MovedWithTheirParentInAStep", false, kBundle, movedWithTheirParent, 10},
    {"GivenAnotherPlayerInAStep", false, "", givenAnotherPlayer, 10},
    {"HiddenAndShownAgainInAStep", false, "", movedWhileHiddenAndShownAgain, 10},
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
