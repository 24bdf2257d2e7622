// DistanceUIManager: the progress bar's markers, its one warning, and the bar left off when the
// goal does not lie ahead of the start.
#include <gtest/gtest.h>

#include <string>

#include "hud/register.hpp"
#include "engine/ui.hpp"
#include "support/case_name.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

// Checks how z positions along a course become marker offsets on a progress bar, by running small
// scenes written as JSON text. Each test builds a scene, lets the host run frames, moves objects
// between them and reads back the markers' anchored positions. Start-up and the per-frame update
// are told apart by what is moved before and after the first frame. Cases without a usable course
// expect the markers to keep the offsets the scene gave them.
constexpr const char* kWarning = "Start or Goal transform not assigned!";

// A bar 600 wide with both markers anchored at its centre; start at z 0, goal at `goalZ`.
// `refs` holds the reference fields of the manager, so a case can leave some out.
std::string barScene(float goalZ, const std::string& refs) {
  return R"({ "objects": [
    { "id": "start", "position": [5, 0, 0] },
    { "id": "goal", "position": [-5, 3, )" + std::to_string(goalZ) + R"(] },
    { "id": "player", "position": [0, 1, 0] },
    { "id": "wall", "position": [0, 0, 0] },
    { "id": "canvas", "components": [ { "type": "Canvas" } ], "children": [
      { "id": "bar", "components": [
          { "type": "RectTransform", "sizeDelta": [600, 20] },
          { "type": "DistanceUIManager", "background": "bar", "playerMarker": "playerMarker",
            "wallMarker": "wallMarker", "player": "player", "wall": "wall" )" + refs + R"( } ],
        "children": [
          { "id": "playerMarker", "components": [ { "type": "RectTransform", "anchoredPosition": [0, 7] } ] },
          { "id": "wallMarker", "components": [ { "type": "RectTransform", "anchoredPosition": [0, -7] } ] } ] } ] } ] })";
}
// Begins with a comma because barScene pastes it straight after the manager's last field; any
// other `refs` must do so too, or be empty.
constexpr const char* kBothEnds = R"(, "startTransform": "start", "goalTransform": "goal")";

class DistanceUIManagerTest : public ::testing::Test {
 protected:
  DistanceUIManagerTest() : fx(SceneFixture::withoutPhysics()) { registerHudTypes(fx.types); }
  Vec2 marker(const std::string& id) { return fx.component<RectTransform>(id).anchoredPosition(); }
  // The x and y lie off the start's and the goal's, so a marker that measured more than z would
  // miss its expected place.
  void place(const std::string& id, float z) { fx.object(id).setPosition(Vec3(3, -2, z)); }
  SceneFixture fx;
};

struct MarkerCase {
  float playerZ, wallZ;
  float playerX, wallX;
};

class MarkerTable : public DistanceUIManagerTest, public ::testing::WithParamInterface<MarkerCase> {};

// The expected x is clamp((z - start) / length, 0, 1) * 600 - 300: z 250 gives 0.25 and so -150,
// while 1200 is clamped to 1 and gives 300. The y of 7 and -7 must survive, since only x may move.
TEST_P(MarkerTable, MarkersShowTheClampedShareOfTheCourse) {
  const MarkerCase c = GetParam();
  auto& host = fx.load(barScene(1000, kBothEnds));
  host.runFrame();
  place("player", c.playerZ);
  place("wall", c.wallZ);
  host.runFrame();
  EXPECT_EQ(marker("playerMarker"), Vec2(c.playerX, 7));
  EXPECT_EQ(marker("wallMarker"), Vec2(c.wallX, -7));
}

INSTANTIATE_TEST_SUITE_P(StartAt0GoalAt1000Bar600, MarkerTable,
                         ::testing::Values(MarkerCase{250, -20, -150, -300},   // zone behind the start
                                           MarkerCase{-50, 0, -300, -300},     // character behind the start
                                           MarkerCase{1200, 500, 300, 0},      // character beyond the goal
                                           MarkerCase{1000, 1000, 300, 300}),
                         [](const ::testing::TestParamInfo<MarkerCase>& c) {
                           // GoogleTest needs each case name to be unique and free of signs and
                           // points, so the numbers go through numberName.
                           return "Player" + numberName(c.param.playerZ) + "Wall" + numberName(c.param.wallZ);
                         });

TEST_F(DistanceUIManagerTest, StartIsReadEveryFrameButTheCourseLengthOnlyAtStartUp) {
  auto& host = fx.load(barScene(1000, kBothEnds));
  // This frame must come before the moves, so that start-up measures the length as 1000.
  // Afterwards (600 - 100) / 1000 is one half, x 0; the wall at 0 is now behind the start and
  // clamps to -300.
  host.runFrame();
  place("player", 600);
  place("goal", 4000);   // too late: the length stays 1000
  place("start", 100);   // read again: the character is now half way
  host.runFrame();
  EXPECT_EQ(marker("playerMarker"), Vec2(0, 7));
  EXPECT_EQ(marker("wallMarker"), Vec2(-300, -7));
}

struct OffCase {
  const char* name;
  float goalZ;
  const char* refs;
  int warnings;
};

class OffTable : public DistanceUIManagerTest, public ::testing::WithParamInterface<OffCase> {};

// A live bar of length 1000 would put the markers at -120 and -180, so offsets still at 0 show
// that nothing wrote them. Five frames also show that the warning is not repeated each frame.
TEST_P(OffTable, BarStaysOffForGood) {
  const OffCase c = GetParam();
  auto& host = fx.load(barScene(c.goalZ, c.refs));
  place("player", 300);
  place("wall", 200);
  host.run(5);
  EXPECT_EQ(host.logLines().count(kWarning), c.warnings);
  EXPECT_EQ(host.logLines().count(LogLevel::Error), 0);
  EXPECT_EQ(marker("playerMarker"), Vec2(0, 7));
  EXPECT_EQ(marker("wallMarker"), Vec2(0, -7));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OffTable,
    ::testing::Values(OffCase{"GoalMissing", 1000, R"(, "startTransform": "start")", 1},
                      OffCase{"StartMissing", 1000, R"(, "goalTransform": "goal")", 1},
                      OffCase{"BothMissing", 1000, "", 1},
                      OffCase{"GoalAtTheStart", 0, kBothEnds, 0},
                      OffCase{"GoalBehindTheStart", -100, kBothEnds, 0}),
    CaseName());

// The first frame leaves the player's marker at -300, so reading 0 for z 500 proves it still moves
// without the goal.
TEST_F(DistanceUIManagerTest, GoalRemovedAfterStartUpLeavesTheBarLive) {
  auto& host = fx.load(barScene(1000, kBothEnds));
  host.runFrame();
  fx.engine().destroy(&fx.object("goal"));
  place("player", 500);
  host.run(2);
  EXPECT_EQ(host.logLines().count(kWarning), 0);
  EXPECT_EQ(host.logLines().count(LogLevel::Error), 0);
  EXPECT_EQ(marker("playerMarker"), Vec2(0, 7));
}

}  // namespace
}  // namespace runner::test
