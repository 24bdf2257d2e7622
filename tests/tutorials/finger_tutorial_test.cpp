// The opening finger tutorial in a small headless scene at 1/60 s frames: the loop's timing, the
// finger's motion, and each way the loop ends when the run begins.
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
const Vec2 kRest{20.0f, -30.0f};
const Vec3 kScale{1.5f, 1.5f, 1.0f};

// What the tutorial shows after one frame.
struct Shot {
  std::int64_t frame = 0;
  float offset = 0.0f;  // anchored x − rest x
  float offsetY = 0.0f;
  Vec3 scale{0.0f};
  bool finger = false, swipe = false, tap = false;
  // Seconds since the tutorial began (it begins in frame 1).
  float since() const { return static_cast<float>(frame - 1) * kFrame; }
};

std::int64_t frameAt(float secondsSinceStart) {
  return 1 + static_cast<std::int64_t>(std::lround(secondsSinceStart * 60.0f));
}

class FingerTutorialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fx.types.add<PlayerScript>();
    registerTutorialTypes(fx.types);
  }

  // `tuning` is spliced into the FingerTutorial component ("" for the defaults).
  HostCore& load(const std::string& tuning = "") {
    return fx.load(R"({ "objects": [
      { "id": "player", "active": false, "components": [ { "type": "PlayerScript" } ] },
      { "id": "canvas", "components": [ { "type": "Canvas" } ], "children": [
        { "id": "finger", "scale": [1.5, 1.5, 1],
          "components": [ { "type": "RectTransform", "anchoredPosition": [20, -30] }, { "type": "Image" } ] },
        { "id": "swipeText", "components": [ { "type": "RectTransform" } ] },
        { "id": "tapText", "components": [ { "type": "RectTransform" } ] },
        { "id": "panel", "components": [ { "type": "RectTransform" } ] } ] },
      { "id": "tutorial", "components": [ { "type": "FingerTutorial", "fingerImage": "finger",
          "playerScript": "player", "swipeText": "swipeText", "tapText": "tapText", "paneru": "panel")" +
                   tuning + R"( } ] } ] })");
  }

  // Runs `frames` frames and keeps what each one shows; `start` rises just before frame
  // `startFrame` (0: never).
  std::vector<Shot> play(HostCore& host, std::int64_t frames, std::int64_t startFrame = 0) {
    std::vector<Shot> shots;
    auto& finger = fx.object("finger");
    auto& rect = fx.component<RectTransform>("finger");
    for (std::int64_t f = 1; f <= frames; ++f) {
      if (f == startFrame) fx.component<PlayerScript>("player").start = true;
      host.runFrame();
      Shot s;
      s.frame = f;
      s.offset = rect.anchoredPosition().x - kRest.x;
      s.offsetY = rect.anchoredPosition().y - kRest.y;
      s.scale = finger.localScale();
      s.finger = finger.activeSelf();
      s.swipe = fx.object("swipeText").activeSelf();
      s.tap = fx.object("tapText").activeSelf();
      shots.push_back(s);
    }
    return shots;
  }

  // The first frame from `from` on at which `pred` holds, or 0.
  template <class Pred>
  static std::int64_t firstFrame(const std::vector<Shot>& shots, std::int64_t from, Pred pred) {
    for (const Shot& s : shots)
      if (s.frame >= from && pred(s)) return s.frame;
    return 0;
  }

  SceneFixture fx;
};

TEST_F(FingerTutorialTest, OnePassShowsTheSwipeThenTheDoubleTapAndLastsAboutSixSeconds) {
  auto& host = load();
  const std::vector<Shot> shots = play(host, 800);
  struct Key {
    float at;  // seconds since the tutorial began
    float offset;
    bool swipe, tap;
    const char* what;
  };
  const Key keys[] = {
      {0.0f, 0.0f, true, false, "the swipe opens at the rest point"},
      {0.25f, 75.0f, true, false, "half way out"},
      {0.5f, 150.0f, true, false, "fully out after 1 / swipeSpeed"},
      {1.0f, 0.0f, true, false, "back"},
      {1.5f, 150.0f, true, false, "out again"},
      {1.75f, 75.0f, true, false, "on the way back"},
      {2.25f, 0.0f, false, false, "pause: both labels hidden, finger at rest"},
      {3.0f, 0.0f, false, true, "double tap with its label"},
      {4.5f, 0.0f, false, true, "the label stays 2 s after the taps"},
      {5.8f, 0.0f, false, false, "pause before the next pass"},
  };
  for (const Key& k : keys) {
    const Shot& s = shots[static_cast<std::size_t>(frameAt(k.at) - 1)];
    SCOPED_TRACE(k.what);
    EXPECT_NEAR(s.offset, k.offset, 5.1f) << "at " << k.at << " s";  // within a frame of motion
    EXPECT_EQ(s.offsetY, 0.0f);
    EXPECT_EQ(s.swipe, k.swipe) << "at " << k.at << " s";
    EXPECT_EQ(s.tap, k.tap) << "at " << k.at << " s";
    EXPECT_TRUE(s.finger);
  }
  // The swipe ends by putting the finger back exactly.
  const std::int64_t swipeEnd = firstFrame(shots, 2, [](const Shot& s) { return !s.swipe; });
  EXPECT_EQ(shots[static_cast<std::size_t>(swipeEnd - 1)].offset, 0.0f);
  EXPECT_NEAR(shots[static_cast<std::size_t>(swipeEnd - 1)].since(), 2.0f, 1.5f * kFrame);

  const std::int64_t tapOn = firstFrame(shots, 1, [](const Shot& s) { return s.tap; });
  const std::int64_t tapOff = firstFrame(shots, tapOn, [](const Shot& s) { return !s.tap; });
  const std::int64_t nextPass = firstFrame(shots, tapOff, [](const Shot& s) { return s.swipe; });
  EXPECT_NEAR(shots[static_cast<std::size_t>(tapOn - 1)].since(), 2.5f, 1.5f * kFrame);
  // Double tap (about 1 s) plus the 2 s the label stays.
  const float tapShown = static_cast<float>(tapOff - tapOn) * kFrame;
  EXPECT_GE(tapShown, 3.0f);
  EXPECT_LE(tapShown, 3.1f);
  const float pass = static_cast<float>(nextPass - 1) * kFrame;
  EXPECT_GE(pass, 6.0f);
  EXPECT_LE(pass, 6.1f);
  // The third pass follows after just as long: the loop keeps its rhythm.
  const std::int64_t third = firstFrame(shots, nextPass, [](const Shot& s) { return !s.swipe; });
  const std::int64_t thirdPass = firstFrame(shots, third + 1, [](const Shot& s) { return s.swipe; });
  ASSERT_NE(thirdPass, 0);
  EXPECT_NEAR(static_cast<double>(thirdPass - nextPass), static_cast<double>(nextPass - 1), 2.0);
}

TEST_F(FingerTutorialTest, EachTapShrinksToTheFactorAndComesBackExactly) {
  auto& host = load();
  const std::vector<Shot> shots = play(host, 800);
  const std::int64_t tapOn = firstFrame(shots, 1, [](const Shot& s) { return s.tap; });
  const Shot& first = shots[static_cast<std::size_t>(tapOn - 1)];
  // The change adds the frame time before it scales: the first frame already shows progress.
  EXPECT_LT(first.scale.x, kScale.x);
  EXPECT_NEAR(first.scale.x, kScale.x - 0.3f * kFrame / 0.15f, 1e-4f);
  int downs = 0;
  float smallest = kScale.x;
  for (std::int64_t f = tapOn; f < tapOn + 90; ++f) {
    const Shot& s = shots[static_cast<std::size_t>(f - 1)];
    const Shot& before = shots[static_cast<std::size_t>(f - 2)];
    smallest = std::min(smallest, s.scale.x);
    if (s.scale.x == kScale.x * 0.8f && before.scale.x != s.scale.x) ++downs;
    EXPECT_EQ(s.scale.x, s.scale.y);
    EXPECT_FLOAT_EQ(s.scale.z, kScale.z * (s.scale.x / kScale.x));
  }
  EXPECT_EQ(downs, 2);  // each shrink lands on the small scale
  EXPECT_EQ(smallest, kScale.x * 0.8f);
  // After a pass, and after many, the finger has exactly its opening scale.
  EXPECT_EQ(shots[static_cast<std::size_t>(frameAt(4.5f) - 1)].scale, kScale);
  EXPECT_EQ(shots.back().scale, kScale);
}

// When the run begins, the tutorial ends for good: finger and both labels hidden.
struct EndCase {
  const char* name;
  float startAt;  // seconds since the tutorial began at which `start` is seen; < 0: before it
  float hideFrom, hideTo;  // when the finger is hidden, seconds since the tutorial began
  bool fingerAtRest;       // anchored position back at the rest point
  bool scaleAtRest;        // scale as at the opening
  bool swipeAfterStart;    // swipeText shown again after the start
};
// Cases print as their names in test output.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }


class FingerTutorialEnds : public FingerTutorialTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(FingerTutorialEnds, HidesTheFingerAndBothLabelsForGood) {
  const EndCase& c = GetParam();
  auto& host = load();
  const std::int64_t startFrame = c.startAt < 0.0f ? 1 : frameAt(c.startAt);
  const std::vector<Shot> shots = play(host, 1200, startFrame);
  const std::int64_t hidden = firstFrame(shots, 1, [](const Shot& s) { return !s.finger; });
  ASSERT_NE(hidden, 0) << "the finger was never hidden";
  const Shot& end = shots[static_cast<std::size_t>(hidden - 1)];
  EXPECT_GE(end.since(), c.hideFrom - 1e-4f);
  EXPECT_LE(end.since(), c.hideTo + 1e-4f);
  EXPECT_EQ(end.offset == 0.0f, c.fingerAtRest) << "offset " << end.offset;
  EXPECT_EQ(end.scale == kScale, c.scaleAtRest) << "scale x " << end.scale.x;
  bool swipeAgain = false;
  for (const Shot& s : shots) {
    if (s.frame >= startFrame && s.frame > 1 && s.swipe && !shots[static_cast<std::size_t>(s.frame - 2)].swipe)
      swipeAgain = true;
    if (s.frame >= hidden) {
      EXPECT_FALSE(s.finger || s.swipe || s.tap) << "frame " << s.frame;
      EXPECT_EQ(s.offset, end.offset);
      EXPECT_EQ(s.scale, end.scale);
    }
  }
  EXPECT_EQ(swipeAgain, c.swipeAfterStart);
  EXPECT_EQ(fx.engine().liveSequenceCount(), 0u);  // the loop is over, nothing left running
}

INSTANTIATE_TEST_SUITE_P(
    WhenTheRunBegins, FingerTutorialEnds,
    ::testing::Values(
        // The loop's first step runs inside the start call and finds the run under way.
        EndCase{"AlreadyTrueAtStart", -1.0f, 0.0f, 0.0f, true, true, false},
        // The swipe stops at its next step, part-way, and the end follows in the same frame.
        EndCase{"DuringTheSwipe", 0.65f, 0.65f, 0.65f, false, true, false},
        // The 0.5 s pause runs out, the label shows, the taps change nothing and only their two
        // 0.2 s pauses run.
        EndCase{"InThePauseBeforeTheTaps", 2.2f, 2.9f, 2.97f, true, true, false},
        // The running change stops part-way; the finger stays up about 0.4 s for the pauses.
        EndCase{"DuringAScaleChange", 2.55f, 2.95f, 3.0f, true, false, false},
        // The 2 s wait and the 0.5 s pause run out; the loop's first step ends it.
        EndCase{"DuringTheTwoSecondWait", 3.6f, 6.0f, 6.07f, true, true, false},
        EndCase{"InThePauseAfterTheTaps", 5.7f, 6.0f, 6.07f, true, true, false},
        // Begun in the second pass's swipe: the first pass played in full.
        EndCase{"DuringTheSecondSwipe", 6.3f, 6.3f, 6.3f, false, true, false}),
    CaseName());

TEST_F(FingerTutorialTest, RunBegunAtTheStartOfTheLongWaitLeavesTheFingerUpForTwoAndAHalfSeconds) {
  auto& baselineHost = load();
  const std::vector<Shot> baseline = play(baselineHost, 400);
  const std::int64_t tapOn = firstFrame(baseline, 1, [](const Shot& s) { return s.tap; });
  const std::int64_t tapOff = firstFrame(baseline, tapOn, [](const Shot& s) { return !s.tap; });
  const std::int64_t nextPass = firstFrame(baseline, tapOff, [](const Shot& s) { return s.swipe; });

  // Two frames into the 2 s wait (which began 120 frames before the label went).
  const std::int64_t startFrame = tapOff - 118;
  auto& host = load();
  const std::vector<Shot> shots = play(host, 400, startFrame);
  // Nothing changes until the waits have run out.
  for (std::int64_t f = startFrame; f < nextPass; ++f) {
    const Shot& s = shots[static_cast<std::size_t>(f - 1)];
    EXPECT_TRUE(s.finger) << "frame " << f;
    EXPECT_EQ(s.tap, f < tapOff) << "frame " << f;
  }
  EXPECT_FALSE(shots[static_cast<std::size_t>(nextPass - 1)].finger);
  EXPECT_FALSE(shots[static_cast<std::size_t>(nextPass - 1)].swipe);
  EXPECT_NEAR(static_cast<float>(nextPass - startFrame) * kFrame, 2.5f, 3.5f * kFrame);
}

// Tuning edge cases: the swipe's reach and the double tap's shape and length.
struct TuningCase {
  const char* name;
  const char* tuning;
  float minOffset, maxOffset;  // over the swipe
  float smallestFactor;        // smallest scale over the double tap, relative to the opening
  float tapShownFrom, tapShownTo;  // how long tapText stays (double tap + 2 s), seconds
};
// Cases print as their names in test output.
void PrintTo(const TuningCase& c, std::ostream* os) { *os << c.name; }


class FingerTutorialTuning : public FingerTutorialTest,
                             public ::testing::WithParamInterface<TuningCase> {};

TEST_P(FingerTutorialTuning, ShapesTheDemonstration) {
  const TuningCase& c = GetParam();
  auto& host = load(c.tuning);
  const std::vector<Shot> shots = play(host, 400);
  float lo = 1e9f, hi = -1e9f;
  for (const Shot& s : shots) {
    if (!s.swipe) continue;
    lo = std::min(lo, s.offset);
    hi = std::max(hi, s.offset);
  }
  EXPECT_NEAR(lo, c.minOffset, 0.01f);
  EXPECT_NEAR(hi, c.maxOffset, 0.01f);
  const std::int64_t tapOn = firstFrame(shots, 1, [](const Shot& s) { return s.tap; });
  const std::int64_t tapOff = firstFrame(shots, tapOn, [](const Shot& s) { return !s.tap; });
  ASSERT_NE(tapOff, 0);
  float smallest = 1e9f;
  for (std::int64_t f = tapOn; f < tapOff; ++f)
    smallest = std::min(smallest, shots[static_cast<std::size_t>(f - 1)].scale.x / kScale.x);
  EXPECT_NEAR(smallest, c.smallestFactor, 1e-6f);
  const float shown = static_cast<float>(tapOff - tapOn) * kFrame;
  EXPECT_GE(shown, c.tapShownFrom);
  EXPECT_LE(shown, c.tapShownTo);
  EXPECT_EQ(shots.back().scale, kScale);
}

INSTANTIATE_TEST_SUITE_P(
    Tuning, FingerTutorialTuning,
    ::testing::Values(
        TuningCase{"Defaults", "", 0.0f, 150.0f, 0.8f, 3.0f, 3.1f},
        // No speed: the triangle wave stays at 0 and the finger rests for the whole 2 s.
        TuningCase{"SwipeSpeedZero", R"(, "swipeSpeed": 0)", 0.0f, 0.0f, 0.8f, 3.0f, 3.1f},
        TuningCase{"NegativeDistanceSwipesLeft", R"(, "swipeDistance": -150)", -150.0f, 0.0f, 0.8f,
                   3.0f, 3.1f},
        // Every scale change ends at once: a tap is only its 0.2 s pause.
        TuningCase{"TapDurationZero", R"(, "tapDuration": 0)", 0.0f, 150.0f, 1.0f, 2.4f, 2.47f},
        TuningCase{"TapScaleFactorOne", R"(, "tapScaleFactor": 1)", 0.0f, 150.0f, 1.0f, 3.0f, 3.1f}),
    CaseName());

}  // namespace
}  // namespace runner::test
