// TutorialTrigger in a small physics scene at 1/60 s frames: bodies are moved into its trigger
// volume between frames, and the hint follows the entry that physics reports.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/ui.hpp"
#include "player/player_script.hpp"
#include "support/case_name.hpp"
#include "support/scene_fixture.hpp"
#include "tutorials/register.hpp"

namespace runner::test {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
const Vec3 kFingerRest{0.0f, 100.0f, 0.0f};  // the finger's local position under the canvas

struct Shot {
  std::int64_t frame = 0;
  bool text = false, finger = false;
  Vec3 fingerAt{0.0f};
};

class TutorialTriggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fx.types.add<PlayerScript>();
    registerTutorialTypes(fx.types);
  }

  // Two bodies wait outside the trigger volume at z = -10: "runner" tagged "Player", "crate"
  // tagged "Obstacle". `finger` is "finger" or null.
  HostCore& load(const char* finger = R"("finger")") {
    return fx.load(std::string(R"({ "settings": { "gravity": [0, 0, 0] }, "objects": [
      { "id": "player", "active": false, "components": [ { "type": "PlayerScript" } ] },
      { "id": "runner", "tag": "Player", "position": [0, 0, -10],
        "components": [ { "type": "Rigidbody", "useGravity": false }, { "type": "BoxCollider" } ] },
      { "id": "crate", "tag": "Obstacle", "position": [3, 0, -10],
        "components": [ { "type": "Rigidbody", "useGravity": false }, { "type": "BoxCollider" } ] },
      { "id": "zone", "components": [ { "type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4] },
          { "type": "TutorialTrigger", "tapText": "tapText", "fingerImage": )") +
                   finger + R"(, "playerScript": "player" } ] },
      { "id": "canvas", "components": [ { "type": "Canvas" } ], "children": [
        { "id": "finger", "active": false, "position": [0, 100, 0], "components": [ { "type": "Image" } ] },
        { "id": "tapText", "active": false } ] } ] })");
  }

  // Moves a body into the trigger volume (or back out) before the next frame.
  void moveInto(const char* id) { fx.object(id).setPosition(Vec3(0.0f)); }
  void moveOut(const char* id) { fx.object(id).setPosition(Vec3(0.0f, 0.0f, -10.0f)); }

  std::vector<Shot> play(HostCore& host, std::int64_t frames) {
    std::vector<Shot> shots;
    for (std::int64_t f = 0; f < frames; ++f) {
      const std::int64_t frame = host.runFrame();
      shots.push_back({frame, fx.object("tapText").activeSelf(), fx.object("finger").activeSelf(),
                       fx.object("finger").localPosition()});
    }
    return shots;
  }
  static std::int64_t firstText(const std::vector<Shot>& shots) {
    for (const Shot& s : shots)
      if (s.text) return s.frame;
    return 0;
  }
  static int textOnsets(const std::vector<Shot>& shots) {
    int n = 0;
    bool before = false;
    for (const Shot& s : shots) {
      n += (s.text && !before) ? 1 : 0;
      before = s.text;
    }
    return n;
  }

  SceneFixture fx;
};

TEST_F(TutorialTriggerTest, OnlyThePlayerArmsItAndOnlyOnce) {
  auto& host = load();
  host.run(5);
  moveInto("crate");  // another tag: nothing, and the trigger stays armed
  std::vector<Shot> shots = play(host, 30);
  EXPECT_EQ(firstText(shots), 0);
  moveInto("runner");
  shots = play(host, 5);
  EXPECT_NE(firstText(shots), 0) << "the player's entry starts the hint";
  // Leaving and entering again while it plays, and after it has ended, starts nothing more.
  moveOut("runner");
  host.run(10);
  moveInto("runner");
  std::vector<Shot> rest = play(host, 12 * 60);
  moveOut("runner");
  host.run(10);
  moveInto("runner");
  const std::vector<Shot> late = play(host, 60);
  shots.insert(shots.end(), rest.begin(), rest.end());
  shots.insert(shots.end(), late.begin(), late.end());
  EXPECT_EQ(textOnsets(shots), 1);
  EXPECT_FALSE(shots.back().text);
  EXPECT_FALSE(shots.back().finger);
}

struct TimingCase {
  const char* name;
  bool start;
  bool withFinger;
  float textFrom, textTo;  // seconds tapText stays shown
};
// Cases print as their names in test output.
void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }


class TutorialTriggerTiming : public TutorialTriggerTest,
                              public ::testing::WithParamInterface<TimingCase> {};

// A wait ends in the first frame that reaches its end, so each of the twelve 0.2 s waits may run up
// to a frame over; the windows allow for that.
TEST_P(TutorialTriggerTiming, ShowsTheLabelForTheAnimationAndLingersBeforeTheRun) {
  const TimingCase& c = GetParam();
  auto& host = load(c.withFinger ? R"("finger")" : "null");
  fx.component<PlayerScript>("player").start = c.start;
  host.run(3);
  moveInto("runner");
  const std::vector<Shot> shots = play(host, 10 * 60);
  const std::int64_t on = firstText(shots);
  ASSERT_NE(on, 0);
  std::int64_t off = 0;
  for (const Shot& s : shots)
    if (s.frame > on && !s.text && off == 0) off = s.frame;
  const float shown = static_cast<float>(off - on) * kFrame;
  EXPECT_GE(shown, c.textFrom);
  EXPECT_LE(shown, c.textTo);
  bool fingerSeen = false;
  for (const Shot& s : shots) fingerSeen = fingerSeen || s.finger;
  EXPECT_EQ(fingerSeen, c.withFinger);
  EXPECT_FALSE(shots.back().text);
}

INSTANTIATE_TEST_SUITE_P(
    Hint, TutorialTriggerTiming,
    ::testing::Values(
        // Six taps of 0.4 s, 2.5 s held down, a frame: about 4.9 s; then the label goes at once.
        TimingCase{"DuringTheRun", true, true, 4.9f, 4.9f + 13.0f * kFrame},
        TimingCase{"BeforeTheRun", false, true, 7.4f, 7.4f + 13.0f * kFrame},
        // Without a finger the animation only waits a frame.
        TimingCase{"NoFingerDuringTheRun", true, false, kFrame, kFrame},
        TimingCase{"NoFingerBeforeTheRun", false, false, 2.5f + kFrame, 2.5f + 2.0f * kFrame}),
    CaseName());

TEST_F(TutorialTriggerTest, TheFingerJumpsDownSixTimesThenRestsHidden) {
  auto& host = load();
  fx.component<PlayerScript>("player").start = true;
  host.run(3);
  moveInto("runner");
  const std::vector<Shot> shots = play(host, 8 * 60);
  const std::int64_t on = firstText(shots);
  ASSERT_NE(on, 0);
  const Vec3 down = kFingerRest + Vec3(0.0f, -50.0f, 0.0f);
  int jumpsDown = 0;
  std::int64_t lastDown = 0, hidden = 0;
  for (std::size_t i = 1; i < shots.size(); ++i) {
    const Shot& s = shots[i];
    if (s.frame < on) continue;
    if (s.frame == on) {
      EXPECT_TRUE(s.finger);
      EXPECT_EQ(s.fingerAt, kFingerRest);
    }
    if (s.finger) {
      EXPECT_TRUE(s.fingerAt == kFingerRest || s.fingerAt == down) << "frame " << s.frame;
      if (s.fingerAt == down && shots[i - 1].fingerAt != down) {
        ++jumpsDown;
        lastDown = s.frame;
      }
    } else if (hidden == 0) {
      hidden = s.frame;
    }
  }
  EXPECT_EQ(jumpsDown, 6);
  // During the run the label goes one frame after the finger: the animation ends with a frame's
  // wait after hiding it.
  std::int64_t textOff = 0;
  for (const Shot& s : shots)
    if (s.frame > on && !s.text && textOff == 0) textOff = s.frame;
  EXPECT_EQ(textOff, hidden + 1);
  // Held at the bottom for 2.5 s after the last jump down and its 0.2 s, then hidden at rest.
  EXPECT_NEAR(static_cast<float>(hidden - lastDown) * kFrame, 2.7f, 2.0f * kFrame);
  EXPECT_EQ(shots.back().fingerAt, kFingerRest);
  EXPECT_FALSE(shots.back().finger);
}

}  // namespace
}  // namespace runner::test
