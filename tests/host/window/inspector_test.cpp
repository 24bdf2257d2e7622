// The inspector (F1) in a window session on the fake clock: an edit of a described field
// changes the next frame, and showing it, hiding it, holding and stepping the game leave the
// game's frames as a headless run of the same input has them.
#include <gtest/gtest.h>

#if RUNNER_HAS_INSPECTOR

#include <algorithm>
#include <string>
#include <vector>

#include "backends/gl/gl_renderer.hpp"
#include "effects/ground_dissolve_controller.hpp"
#include "engine/rendering.hpp"
#include "host/window/inspector/inspector.hpp"
#include "host/window/session_fixture.hpp"
#include "player/player_script.hpp"
#include "support/scene_lookup.hpp"

namespace runner::testing {
namespace {

class InspectorTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    if (IsSkipped()) return;
    ASSERT_NE(session_->inspector(), nullptr);
    platform_->drawTime = 0.025;
  }
  Inspector& inspector() { return *session_->inspector(); }
  /// Holds the game and runs `frames` frames one by one (the inspector's step button).
  void stepFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
      inspector().step();
      ASSERT_TRUE(session_->step());
    }
  }
};

TEST_F(InspectorTest, AnEditOfADescribedFieldChangesTheNextFrame) {
  pressStartAndDrag(0.1);
  playUntil(1.5);
  platform_->pressInspectorKey();
  ASSERT_TRUE(session_->step());
  ASSERT_TRUE(inspector().shown());
  inspector().pause(platform_->now());

  SceneObject& player = test::objectIn(engine(), "player");
  inspector().select(&player);
  PlayerScript& script = *player.getComponent<PlayerScript>();
  const FieldInfo* runSpeed = script.type().findField("runSpeed");
  ASSERT_NE(runSpeed, nullptr);
  const float before = script.runSpeed;
  stepFrames(1);
  const float z0 = player.position().z;
  stepFrames(1);
  const float z1 = player.position().z;
  EXPECT_NEAR(z1 - z0, before, 1e-4f);

  EXPECT_FALSE(inspector().edit(script, *runSpeed, std::string("fast"))) << "a value of another kind is refused";
  EXPECT_EQ(script.runSpeed, before);
  ASSERT_TRUE(inspector().edit(script, *runSpeed, 1.5f));
  const std::int64_t frame = engine().time().frameCount;
  stepFrames(1);
  EXPECT_EQ(engine().time().frameCount, frame + 1);
  EXPECT_NEAR(player.position().z - z1, 1.5f, 1e-4f) << "the next frame runs at the edited speed";

  // A choice is written only when it is one of the field's names.
  for (const auto& c : player.components())
    for (const FieldInfo& f : c->type().fields)
      if (f.kind == FieldKind::Enum) {
        EXPECT_FALSE(inspector().edit(*c, f, static_cast<std::int32_t>(f.enumNames.size())));
        EXPECT_TRUE(inspector().edit(*c, f, std::int32_t{0}));
      }
}

// Culling keeps each shape's box and renews it when its object moves; an edit of the shape
// itself (here its centre, moved far off) must renew it too, or the shape would be drawn, or
// left out, by its old box.
TEST_F(InspectorTest, AnEditOfAShapeMovesItsBoxForCulling) {
  playUntil(0.5);
  const RenderingSystem& rendering = *engine().system<RenderingSystem>();
  const Camera& camera = *Camera::main(engine());
  const ViewVolume view(worldViewProjection(engine(), 9.0f / 16.0f), camera.object().position(), 500.0f);
  const auto inView = [&](const Renderer* r) {
    std::vector<const Renderer*> found;
    rendering.findShown(view, found);
    return std::find(found.begin(), found.end(), r) != found.end();
  };
  // A piece of ground ahead: a built-in shape, which its centre places (a model keeps its own).
  Renderer& piece = test::componentIn<Renderer>(engine(), "ground2");
  ASSERT_TRUE(inView(&piece));
  const FieldInfo* center = piece.type().findField("center");
  ASSERT_NE(center, nullptr);
  ASSERT_TRUE(inspector().edit(piece, *center, Vec3(0.0f, 0.0f, -5000.0f)));
  EXPECT_FALSE(inView(&piece)) << "its box is where its shape now is";
  ASSERT_TRUE(inspector().edit(piece, *center, Vec3(0.0f, -0.5f, 0.0f)));
  EXPECT_TRUE(inView(&piece));
}

// A ground piece's cut-off comes from a schedule shared by the course, which writes only the
// pieces near the ramp's ends: an edit of a piece's ramp, or of its position, must move it in the
// schedule, or the piece would keep the cut-off of its old ramp or place.
TEST_F(InspectorTest, AnEditOfAGroundPiecesRampOrPlaceChangesItsCutoffTheNextFrame) {
  pressStartAndDrag(0.1);
  playUntil(1.0);
  inspector().pause(platform_->now());
  const SceneObject& player = test::objectIn(engine(), "player");
  SceneObject& piece = test::objectIn(engine(), "ground4");
  auto& dissolve = *piece.getComponent<GroundDissolveController>();
  const Material& material = *piece.getComponent<Renderer>()->drawnMaterial();
  const PropertyId cutoff = PropertyId::of("_Cutoff");
  // The controller's own float steps (its fade range is the stage's 40).
  const auto rule = [&](float disappearDistance) {
    const float t = (piece.position().z - player.position().z - disappearDistance) / 40.0f;
    return t < 0.0f ? 0.0f : (t < 1.0f ? t : 1.0f);
  };
  stepFrames(1);
  ASSERT_EQ(material.getFloat(cutoff), 1.0f) << "far ahead, fully dissolved";

  // Its ramp brought to start 20 short of it: half dissolved from the next frame on.
  const float distance = piece.position().z - player.position().z - 20.0f;
  const FieldInfo* field = dissolve.type().findField("disappearDistance");
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(inspector().edit(dissolve, *field, distance));
  stepFrames(1);
  EXPECT_EQ(material.getFloat(cutoff), rule(distance));
  EXPECT_GT(material.getFloat(cutoff), 0.3f);
  EXPECT_LT(material.getFloat(cutoff), 0.7f);

  // Its ramp back, and the piece dragged to 150 ahead of the character (as the position field
  // does: a move by code between frames), inside the stage's own ramp.
  ASSERT_TRUE(inspector().edit(dissolve, *field, 120.0f));
  piece.setPosition(Vec3(piece.position().x, piece.position().y, player.position().z + 150.0f));
  stepFrames(1);
  EXPECT_EQ(material.getFloat(cutoff), rule(120.0f));
  EXPECT_LT(material.getFloat(cutoff), 0.9f);
}

TEST_F(InspectorTest, ShowingHoldingAndSteppingLeaveTheGamesFramesAsAHeadlessRunHasThem) {
  pressStartAndDrag(0.2);
  playUntil(0.5);
  platform_->pressInspectorKey();
  playUntil(0.9);
  ASSERT_TRUE(inspector().shown());
  inspector().select(engine().findObject("player"));
  playUntil(1.0);

  const std::int64_t held = engine().time().frameCount;
  inspector().pause(platform_->now());
  playUntil(1.6);
  EXPECT_EQ(engine().time().frameCount, held) << "a held game runs no frame";
  stepFrames(3);
  EXPECT_EQ(engine().time().frameCount, held + 3);
  playUntil(1.8);
  inspector().resume(platform_->now());
  playUntil(2.0);
  // About 0.2 s of frames after the resume: the held 0.8 s is never caught up.
  EXPECT_NEAR(static_cast<double>(engine().time().frameCount - held - 3), 12.0, 1.0);
  platform_->pressInspectorKey();
  playUntil(2.5);
  EXPECT_FALSE(inspector().shown());

  float z = 0.0f;
  EXPECT_EQ(traced_.str(), replay(engine().time().frameCount, z));
  EXPECT_EQ(playerZ(), z);
}

}  // namespace
}  // namespace runner::testing

#endif
