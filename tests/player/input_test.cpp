// The player's controls: the start button, drag steering on the steering surface and the double
// tap, pressed through the UI the way a finger would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/player_scene.hpp"
#include "support/case_name.hpp"

namespace runner::test {
namespace {

class PlayerInput : public PlayerCourse {};

TEST_F(PlayerInput, StartPressIsRefusedInTheAirAndAcceptedOnTheGround) {
  CourseLayout course;
  course.playerAt = Vec3(0.0f, 3.0f, 0.0f);  // still dropping onto the ground at load
  auto& host = load(course);
  host.run(2);
  ASSERT_FALSE(player().isGround);
  click(kStartButtonAt);
  host.runFrame();
  EXPECT_FALSE(player().start);
  EXPECT_TRUE(fx.object("startButton").activeSelf());  // the control stays for another try
  EXPECT_FALSE(fx.object("slide").activeSelf());

  ASSERT_TRUE(runUntilGrounded());
  click(kStartButtonAt);
  host.runFrame();
  EXPECT_TRUE(player().start);
  EXPECT_FALSE(fx.object("startButton").activeSelf());
  EXPECT_TRUE(fx.object("slide").activeSelf());
  const float z = character().position().z;
  host.run(10);
  EXPECT_NEAR(character().position().z - z, 8.0f, 1e-3f);  // runSpeed 0.8 per frame
  EXPECT_TRUE(anim("Start"));
  EXPECT_EQ(playerErrors(), 0);
}

struct PointerStep {
  enum Kind { Down, Move, Up } kind;
  float x = 0.0f;
};

struct DragCase {
  const char* name;
  std::map<std::string, std::string> fields;
  std::vector<PointerStep> steps;
  float expectedX;
};
void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class DragSteering : public PlayerCourse, public ::testing::WithParamInterface<DragCase> {};

// slideSpeed 10 on a 540-pixel screen: 54 pixels of travel move the character 1 unit sideways.
const DragCase kDragCases[] = {
    {"FollowsTheFingerPerScreenWidth", {}, {{PointerStep::Down, 100}, {PointerStep::Move, 154}}, 1.0f},
    {"HeldAtMaxX", {{"minX", "-2"}, {"maxX", "2"}}, {{PointerStep::Down, 0}, {PointerStep::Move, 540}}, 2.0f},
    {"HeldAtMinX", {{"minX", "-2"}, {"maxX", "2"}}, {{PointerStep::Down, 540}, {PointerStep::Move, 0}}, -2.0f},
    {"StopsOnRelease",
     {},
     {{PointerStep::Down, 100}, {PointerStep::Move, 154}, {PointerStep::Up}, {PointerStep::Move, 400}},
     1.0f},
    // Without re-basing at the new press the character would jump by the 246 pixels between the
    // release and the press.
    {"ReBasedOnANewPress",
     {},
     {{PointerStep::Down, 100}, {PointerStep::Move, 154}, {PointerStep::Up}, {PointerStep::Down, 400},
      {PointerStep::Move, 427}},
     1.5f},
};

TEST_P(DragSteering, MovesTheCharacterSideways) {
  const DragCase& c = GetParam();
  CourseLayout course;
  course.player = c.fields;
  auto& host = load(course);
  ASSERT_TRUE(startRun());
  for (const PointerStep& s : c.steps) {
    switch (s.kind) {
      case PointerStep::Down: host.pointerDown({s.x, kSteeringY}); break;
      case PointerStep::Move: host.pointerMove({s.x, kSteeringY}); break;
      case PointerStep::Up: host.pointerUp(); break;
    }
    host.run(20);  // a third of a second: no two presses make a double tap
  }
  // The contact solver nudges a standing body sideways by some 1e-5 per second.
  EXPECT_NEAR(character().localPosition().x, c.expectedX, kSolverDrift);
  EXPECT_EQ(playerErrors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Player, DragSteering, ::testing::ValuesIn(kDragCases),
                         CaseName());

/// A phone's width; the steering surface's press lands at the same place on each.
struct ScreenWidthCase {
  const char* name;
  int width;
};

class SteeringOnEveryScreen : public PlayerCourse, public ::testing::WithParamInterface<ScreenWidthCase> {
 protected:
  SteeringOnEveryScreen() : PlayerCourse(screen(GetParam().width)) {}
  static HostOptions screen(int width) {
    HostOptions o = SceneFixture::defaultOptions();
    o.screenWidth = width;
    return o;
  }
};

// The drag rule scales the finger's travel by the screen's width: the same share of the screen
// dragged moves the character the same distance on a narrow phone, the window and a large phone
// (slideSpeed 10: a tenth of the width is 1 unit, dragged right then back).
TEST_P(SteeringOnEveryScreen, TheSameShareOfTheScreenMovesTheCharacterAsFar) {
  const float w = static_cast<float>(GetParam().width);
  auto& host = load(CourseLayout{});
  ASSERT_TRUE(startRun());
  const struct {
    float share;     // where the finger is, as a share of the screen's width
    float expected;  // where the character then is
  } kDrag[] = {{0.1f, 0.0f}, {0.2f, 1.0f}, {0.35f, 2.5f}, {0.05f, -0.5f}};
  host.pointerDown({kDrag[0].share * w, kSteeringY});
  host.run(20);
  for (const auto& step : kDrag) {
    host.pointerMove({step.share * w, kSteeringY});
    host.run(20);
    EXPECT_NEAR(character().localPosition().x, step.expected, kSolverDrift)
        << GetParam().width << " pixels wide, the finger at " << step.share << " of the width";
  }
  EXPECT_EQ(playerErrors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Phones, SteeringOnEveryScreen,
                         ::testing::Values(ScreenWidthCase{"NarrowPhone360", 360}, ScreenWidthCase{"Phone390", 390},
                                           ScreenWidthCase{"Window540", 540}, ScreenWidthCase{"LargePhone1080", 1080}),
                         CaseName());

// Double taps. A frame time of 0.3 / 16 s makes presses 16 frames apart exactly the threshold
// apart in the engine's single-float clock (frames 48 and 64 give 0.3 exactly).
HostOptions tapClock() {
  HostOptions o = SceneFixture::defaultOptions();
  o.frameTime = 0.3f / 16.0f;
  return o;
}

struct Tap {
  std::int64_t frame;
  float x;
};

struct TapCase {
  const char* name;
  std::vector<Tap> taps;
  float expectedX;
};
void PrintTo(const TapCase& c, std::ostream* os) { *os << c.name; }

class DoubleTap : public PlayerCourse, public ::testing::WithParamInterface<TapCase> {
 protected:
  DoubleTap() : PlayerCourse(tapClock()) {}
};

// The start press sets the steering reference at x 270; taps land on open screen (no control), so
// a double tap moves the character by the travel from the last reference point.
const TapCase kTapCases[] = {
    {"ExactlyTheThresholdApartIsNoDoubleTap", {{48, 370}, {64, 470}}, 0.0f},
    {"UnderTheThresholdMovesWithoutClamping", {{49, 370}, {64, 470}}, 10.0f * 200.0f / 540.0f},
    {"ThreeQuickPressesMakeTwo",
     {{34, 370}, {49, 470}, {64, 520}},
     10.0f * 200.0f / 540.0f + 10.0f * 50.0f / 540.0f},
};

TEST_P(DoubleTap, MovesSidewaysByThePointerTravel) {
  const TapCase& c = GetParam();
  CourseLayout course;
  course.player = {{"minX", "-1"}, {"maxX", "1"}};  // the double tap is not held within these
  auto& host = load(course);
  ASSERT_TRUE(startRun());
  ASSERT_LT(fx.engine().time().frameCount, 16);  // the start press is no part of a double tap
  for (const Tap& t : c.taps) {
    while (fx.engine().time().frameCount < t.frame - 1) host.runFrame();
    click({t.x, kOpenScreenY});
    host.runFrame();
  }
  EXPECT_NEAR(character().localPosition().x, c.expectedX, kSolverDrift);
  EXPECT_FALSE(anim("AirDrop"));  // on the ground a double tap does not push down
  EXPECT_EQ(playerErrors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Player, DoubleTap, ::testing::ValuesIn(kTapCases),
                         CaseName());

class DoubleTapDrop : public PlayerCourse {
 protected:
  DoubleTapDrop() : PlayerCourse(tapClock()) {}
  /// Runs to frame 70 on a course whose ground ends at `groundEnd`, double tapping at frames 49
  /// and 64 if `tap`; returns the character's vertical velocity then.
  float verticalVelocityAfter(float groundEnd, bool tap) {
    CourseLayout course;
    course.groundEnd = groundEnd;
    auto& host = load(course);
    EXPECT_TRUE(startRun());
    for (std::int64_t frame : {49, 64}) {
      while (fx.engine().time().frameCount < frame - 1) host.runFrame();
      if (tap) click({kStartButtonAt.x, kOpenScreenY});  // no sideways travel
      host.runFrame();
    }
    airDrop = anim("AirDrop");
    host.run(6);
    return body().velocity().y;
  }
  bool airDrop = false;
};

TEST_F(DoubleTapDrop, PushesDownOnlyInTheAir) {
  // On a ground piece 5 units long the character has run off it and is falling by frame 49.
  const float fallingUntouched = verticalVelocityAfter(5.0f, false);
  const float fallingTapped = verticalVelocityAfter(5.0f, true);
  EXPECT_TRUE(airDrop);
  // dropSpeed 300 on a 1-unit mass for one physics step of 0.02 s.
  EXPECT_NEAR(fallingTapped - fallingUntouched, -6.0f, 1e-3f);

  const float standingTapped = verticalVelocityAfter(1000.0f, true);
  EXPECT_FALSE(airDrop);
  EXPECT_NEAR(standingTapped, 0.0f, 1e-3f);
  EXPECT_EQ(playerErrors(), 0);
}

}  // namespace
}  // namespace runner::test
