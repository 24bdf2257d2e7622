// The two ground-driven double-tap hints (DoubleTapTutorial, TutorialFoll) in small headless
// scenes at 1/60 s frames, with the player's isGround and start flags set between frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
// The tap spot's world position: its parent sits at (100, 200, 0), the spot at (10, 20, 0) in it.
const Vec3 kSpot{110.0f, 220.0f, 0.0f};

// Half-open spans of seconds (frame f runs at f / 60 s) in which the character is in the air.
struct Air {
  float from, to;
};

struct Shot {
  std::int64_t frame = 0;
  bool finger = false;
  Vec3 position{0.0f};
  Vec3 scale{0.0f};
  Color color;
  float at() const { return static_cast<float>(frame) * kFrame; }
};

class HintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fx.types.add<PlayerScript>();
    registerTutorialTypes(fx.types);
  }

  HostCore& load(const std::string& type) {
    return fx.load(R"({ "objects": [
      { "id": "player", "active": false, "components": [ { "type": "PlayerScript" } ] },
      { "id": "marks", "position": [100, 200, 0], "children": [ { "id": "spot", "position": [10, 20, 0] } ] },
      { "id": "finger", "active": false, "scale": [2, 2, 2],
        "components": [ { "type": "Image", "color": [0.2, 0.4, 0.6, 0.3] } ] },
      { "id": "hint", "components": [ { "type": ")" +
                   type + R"(", "playerScript": "player", "fingerImage": "finger", "tapPosition": "spot" } ] } ] })");
  }

  // Runs `frames` frames with the character in the air during `air` and on the ground otherwise.
  std::vector<Shot> play(HostCore& host, std::int64_t frames, const std::vector<Air>& air,
                         bool start = false) {
    PlayerScript& player = fx.component<PlayerScript>("player");
    player.start = start;
    SceneObject& finger = fx.object("finger");
    Image& image = fx.component<Image>("finger");
    std::vector<Shot> shots;
    for (std::int64_t f = 1; f <= frames; ++f) {
      const float now = static_cast<float>(f) * kFrame;
      player.isGround = std::none_of(air.begin(), air.end(), [&](const Air& a) {
        return now >= a.from - 1e-4f && now < a.to - 1e-4f;
      });
      host.runFrame();
      shots.push_back({f, finger.activeSelf(), finger.position(), finger.localScale(), image.color()});
    }
    return shots;
  }

  // Frames in which the finger went from hidden to shown.
  static std::vector<std::int64_t> shownAt(const std::vector<Shot>& shots) {
    std::vector<std::int64_t> out;
    bool before = false;
    for (const Shot& s : shots) {
      if (s.finger && !before) out.push_back(s.frame);
      before = s.finger;
    }
    return out;
  }
  static std::int64_t hiddenFrom(const std::vector<Shot>& shots, std::int64_t from) {
    for (const Shot& s : shots)
      if (s.frame > from && !s.finger) return s.frame;
    return 0;
  }
  static std::int64_t frameAt(float seconds) { return std::lround(seconds * 60.0f); }

  SceneFixture fx;
};

// --- DoubleTapTutorial -------------------------------------------------------------------------

struct FirstAirCase {
  const char* name;
  bool start;
  std::vector<Air> air;
  float shownAt;  // seconds
};
// Cases print as their names in test output.
void PrintTo(const FirstAirCase& c, std::ostream* os) { *os << c.name; }


class DoubleTapTutorialStarts : public HintTest, public ::testing::WithParamInterface<FirstAirCase> {};

TEST_P(DoubleTapTutorialStarts, OnceTheFirstTimeTheCharacterIsOffTheGround) {
  const FirstAirCase& c = GetParam();
  auto& host = load("DoubleTapTutorial");
  const std::vector<Shot> shots = play(host, 12 * 60, c.air, c.start);
  // Later flights show nothing: the hint plays once in the behaviour's life.
  EXPECT_EQ(shownAt(shots), std::vector<std::int64_t>{frameAt(c.shownAt)});
}

INSTANTIATE_TEST_SUITE_P(
    Hint, DoubleTapTutorialStarts,
    ::testing::Values(
        // isGround is false until a ground contact raises it: the hint plays at once, run or not.
        FirstAirCase{"InTheAirInTheFirstFrameBeforeTheRun", false, {{0.0f, 0.5f}, {3.0f, 3.5f}}, 1.0f / 60.0f},
        FirstAirCase{"InTheAirInTheFirstFrameDuringTheRun", true, {{0.0f, 0.5f}, {3.0f, 3.5f}}, 1.0f / 60.0f},
        FirstAirCase{"FirstJumpBeforeTheRun", false, {{1.0f, 1.5f}, {4.0f, 4.5f}, {8.0f, 8.1f}}, 1.0f},
        FirstAirCase{"FirstJumpDuringTheRun", true, {{2.0f, 2.05f}, {5.0f, 7.0f}}, 2.0f}),
    CaseName());

TEST_F(HintTest, DoubleTapTutorialTapsTwiceByScaleAtTheSpotForAboutOneAndAHalfSeconds) {
  auto& host = load("DoubleTapTutorial");
  const std::vector<Shot> shots = play(host, 4 * 60, {{1.0f, 1.5f}});
  const std::int64_t on = frameAt(1.0f);
  const std::int64_t off = hiddenFrom(shots, on);
  const Shot& first = shots[static_cast<std::size_t>(on - 1)];
  ASSERT_TRUE(first.finger);
  EXPECT_EQ(first.position, kSpot);
  // A phase applies its value before adding the frame time: the first frame shows scale 1.
  EXPECT_EQ(first.scale, Vec3(1.0f, 1.0f, 1.0f));
  const float length = static_cast<float>(off - on) * kFrame;
  EXPECT_GE(length, 1.5f);
  EXPECT_LE(length, 1.6f);

  // Each phase opens on its start value and never shows its end value: a press ends just above
  // 0.8, and the release opens on 0.8 exactly, once per tap.
  int bottoms = 0;
  for (std::int64_t f = on; f < off; ++f) {
    const Shot& s = shots[static_cast<std::size_t>(f - 1)];
    EXPECT_EQ(s.scale.x, s.scale.y);
    EXPECT_EQ(s.scale.z, 1.0f);
    EXPECT_EQ(s.position, kSpot);
    EXPECT_GE(s.scale.x, 0.8f);
    if (s.scale.x == 0.8f) {
      ++bottoms;
      const float pressEnd = shots[static_cast<std::size_t>(f - 2)].scale.x;
      EXPECT_GT(pressEnd, 0.8f);
      EXPECT_LT(pressEnd, 0.83f);
    }
  }
  EXPECT_EQ(bottoms, 2);
  // Hidden at the spot with its x and y scale just short of 1, z 1.
  const Shot& last = shots.back();
  EXPECT_FALSE(last.finger);
  EXPECT_EQ(last.position, kSpot);
  EXPECT_GT(last.scale.x, 0.97f);
  EXPECT_LT(last.scale.x, 1.0f);
  EXPECT_EQ(last.scale.z, 1.0f);
}

// --- TutorialFoll ------------------------------------------------------------------------------

struct ExitCase {
  const char* name;
  std::vector<Air> air;
  std::vector<float> hints;  // seconds at which a run starts
};
// Cases print as their names in test output.
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }


class TutorialFollStarts : public HintTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(TutorialFollStarts, AtTheSecondThirdAndFourthExitOnly) {
  const ExitCase& c = GetParam();
  auto& host = load("TutorialFoll");
  const std::vector<Shot> shots = play(host, 20 * 60, c.air);
  std::vector<std::int64_t> expected;
  for (float s : c.hints) expected.push_back(frameAt(s));
  EXPECT_EQ(shownAt(shots), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Hint, TutorialFollStarts,
    ::testing::Values(
        ExitCase{"SixJumps",
                 {{1.0f, 1.5f}, {4.0f, 4.5f}, {7.0f, 7.5f}, {10.0f, 10.5f}, {13.0f, 13.5f}, {16.0f, 16.5f}},
                 {4.0f, 7.0f, 10.0f}},
        // The previous frame's value starts as "on the ground": the first frame counts as exit 1.
        ExitCase{"InTheAirInTheFirstFrame", {{0.0f, 0.5f}, {2.0f, 2.5f}, {5.0f, 5.5f}, {8.0f, 8.5f}, {11.0f, 12.0f}},
                 {2.0f, 5.0f, 8.0f}},
        // Landing and leaving again at once still counts: one frame on the ground is enough.
        ExitCase{"OneFrameLandings", {{1.0f, 3.0f}, {3.0f + kFrame, 6.0f}, {6.0f + kFrame, 9.0f}},
                 {3.0f + kFrame, 6.0f + kFrame}}),
    CaseName());

TEST_F(HintTest, TutorialFollPressesDownAndFadesForAboutOnePointNineSeconds) {
  auto& host = load("TutorialFoll");
  const std::vector<Shot> shots = play(host, 6 * 60, {{1.0f, 1.5f}, {2.0f, 2.5f}});
  const std::int64_t on = frameAt(2.0f);
  const std::int64_t off = hiddenFrom(shots, on);
  const Shot& first = shots[static_cast<std::size_t>(on - 1)];
  ASSERT_TRUE(first.finger);
  EXPECT_EQ(first.position, kSpot);
  EXPECT_EQ(first.scale, Vec3(1.0f));  // reset from the scene's 2
  // The image's own alpha (0.3) is not used: the press starts from alpha 1.
  EXPECT_EQ(first.color, (Color{0.2f, 0.4f, 0.6f, 1.0f}));
  const float length = static_cast<float>(off - on) * kFrame;
  EXPECT_GE(length, 1.9f);
  EXPECT_LE(length, 2.0f);

  const Vec3 down = kSpot + Vec3(0.0f, -40.0f, 0.0f);
  int bottoms = 0;
  for (std::int64_t f = on; f < off; ++f) {
    const Shot& s = shots[static_cast<std::size_t>(f - 1)];
    EXPECT_EQ(s.position.x, kSpot.x);
    EXPECT_EQ(s.position.z, kSpot.z);
    EXPECT_GE(s.position.y, down.y);
    EXPECT_EQ(s.color.r, 0.2f);
    EXPECT_EQ(s.color.g, 0.4f);
    EXPECT_EQ(s.color.b, 0.6f);
    // Position and alpha move together: 40 units down is 0.4 of alpha.
    EXPECT_NEAR(1.0f - s.color.a, (kSpot.y - s.position.y) / 100.0f, 1e-4f);
    if (s.position == down) {
      // The release opens on the pressed point (alpha 0.6). The press before it ended just short
      // of it and held there through the 0.1 s wait.
      ++bottoms;
      EXPECT_EQ(s.color.a, 0.6f);
      const Shot& held = shots[static_cast<std::size_t>(f - 2)];
      EXPECT_GT(held.position.y, down.y);
      EXPECT_LT(held.position.y, down.y + 4.0f);
      EXPECT_GT(held.color.a, 0.6f);
      EXPECT_LT(held.color.a, 0.64f);
      int heldFrames = 0;
      while (shots[static_cast<std::size_t>(f - 2 - heldFrames)].position == held.position) ++heldFrames;
      EXPECT_NEAR(static_cast<float>(heldFrames) * kFrame, 0.1f + kFrame, 1.5f * kFrame);
    }
  }
  EXPECT_EQ(bottoms, 2);
  // Left hidden just short of its rest point, alpha just below 1.
  const Shot& last = shots.back();
  EXPECT_FALSE(last.finger);
  EXPECT_LT(last.position.y, kSpot.y);
  EXPECT_GT(last.position.y, kSpot.y - 4.0f);
  EXPECT_LT(last.color.a, 1.0f);
  EXPECT_GT(last.color.a, 0.96f);
}

TEST_F(HintTest, TutorialFollRunsOverlapAndTheFirstToEndHidesTheFinger) {
  auto& host = load("TutorialFoll");
  // Exits 2 and 3 one second apart.
  const std::vector<Shot> shots = play(host, 7 * 60, {{0.5f, 1.0f}, {2.0f, 2.5f}, {3.0f, 3.5f}});
  EXPECT_EQ(shownAt(shots), std::vector<std::int64_t>{frameAt(2.0f)});
  const std::int64_t off = hiddenFrom(shots, frameAt(2.0f));
  EXPECT_NEAR(static_cast<float>(off - frameAt(2.0f)) * kFrame, 1.95f, 0.05f);
  // The second run goes on moving the hidden finger until it ends about a second later.
  bool movedWhileHidden = false;
  for (std::int64_t f = off; f < static_cast<std::int64_t>(shots.size()); ++f) {
    const Shot& s = shots[static_cast<std::size_t>(f - 1)];
    EXPECT_FALSE(s.finger) << "frame " << f;
    if (s.position != shots[static_cast<std::size_t>(f)].position) movedWhileHidden = true;
  }
  EXPECT_TRUE(movedWhileHidden);
  EXPECT_EQ(fx.engine().liveSequenceCount(), 0u);
}

}  // namespace
}  // namespace runner::test
