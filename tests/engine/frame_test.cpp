// The frame order, sequences, delayed calls, destruction and the missing-reference rule,
// through small scenes in the headless host.
#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "engine/sequence.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

// Everything the probes do goes into one journal, as "frame:who:what".
std::vector<std::string>& journal() {
  // The static outlives a single test, so entries would carry over into the next one if the
  // fixture's SetUp did not clear it.
  static std::vector<std::string> j;
  return j;
}
void note(const Behaviour& b, const std::string& what) {
  // The frame number is read at the moment of the call; what happens while the scene loads is
  // filed under frame 0, as in "0:a:create".
  journal().push_back(std::to_string(b.engine().time().frameCount) + ":" + b.object().id() + ":" + what);
}

// Journals its calls. A scene turns on the extra behaviour through the field names given in
// describe; fields left out keep these defaults.
class Probe : public Behaviour {
 public:
  AssetRef<ObjectTemplate> spawn;
  Ref<SceneObject> target;
  bool spawnOnFirstUpdate = false;
  bool useTargetEachFrame = false;
  static void describe(Describe<Probe>& d) {
    d.type("Probe");
    d.field<&Probe::spawn>("spawn");
    d.field<&Probe::target>("target");
    d.field<&Probe::spawnOnFirstUpdate>("spawnOnFirstUpdate");
    d.field<&Probe::useTargetEachFrame>("useTargetEachFrame");
    // invoke asks for a method by string, so these names must match the ones passed to it.
    d.method<&Probe::First>("First");
    d.method<&Probe::Second>("Second");
  }
  void onCreate() override { note(*this, "create"); }
  void onStart() override { note(*this, "start"); }
  void onUpdate() override {
    note(*this, "update");
    if (spawnOnFirstUpdate) {
      // Cleared before the spawn so that later updates do not spawn again.
      spawnOnFirstUpdate = false;
      instantiate(*spawn, Vec3(0), identityRotation());
    }
    if (useTargetEachFrame) {
      note(*this, "before");
      target->setActive(true);  // untested reference: a missing one ends the step here
      note(*this, "after");
    }
  }
  void onLateUpdate() override { note(*this, "late"); }
  void First() {
    note(*this, "First");
    // This is requested from inside a delayed call; even with zero delay it runs in the next
    // frame, not in this one.
    invoke("Second", 0.0f);
  }
  void Second() { note(*this, "Second"); }
};

class Sequencer : public Behaviour {
 public:
  static void describe(Describe<Sequencer>& d) { d.type("Sequencer"); }
  void onStart() override { startSequence(Outer()); }
  // Awaiting Inner runs it at once, and its end resumes this body without losing a frame: "inner
  // ends" and "outer resumes" both carry frame 2. The loop has no exit, so the sequence lives
  // until its object is hidden or destroyed.
  Sequence Outer() {
    note(*this, "outer begins");
    co_await Inner();
    note(*this, "outer resumes");
    co_await WaitSeconds(0.05f);
    note(*this, "outer after wait");
    while (true) {
      co_await NextFrame();
      note(*this, "tick");
    }
  }
  Sequence Inner() {
    note(*this, "inner begins");
    co_await NextFrame();
    note(*this, "inner ends");
  }
};

// Takes itself out of the frame steps in one frame; puts `wake`'s Pauser back in each of its own.
class Pauser : public Behaviour {
 public:
  int pauseInFrame = 0;
  Ref<SceneObject> wake;
  static void describe(Describe<Pauser>& d) {
    d.type("Pauser");
    d.field<&Pauser::pauseInFrame>("pauseInFrame");
    d.field<&Pauser::wake>("wake");
  }
  void onUpdate() override {
    note(*this, "update");
    // The update is journaled before this, so the pausing frame still shows one and the gap starts
    // with the next.
    if (time().frameCount == pauseInFrame) pauseUpdates();
    // get() yields null for an unset reference, so it can be tested, unlike the `->` in Probe. The
    // woken object must carry a Pauser, because the result of getComponent is used directly.
    if (SceneObject* o = wake.get()) o->getComponent<Pauser>()->resumeUpdates();
  }
  void onLateUpdate() override { note(*this, "late"); }
};

class FrameTest : public ::testing::Test {
 protected:
  // The types are registered before a test calls load, since the scenes name them.
  void SetUp() override {
    journal().clear();
    fx.types.add<Probe>();
    fx.types.add<Sequencer>();
    fx.types.add<Pauser>();
  }
  // Matches a substring anywhere in an entry, so a fragment can select by object (":s:"), by event
  // ("tick") or by both ("b:late"). Journal order is kept.
  std::vector<std::string> entries(const std::string& fragment) {
    std::vector<std::string> out;
    for (const auto& e : journal())
      if (e.find(fragment) != std::string::npos) out.push_back(e);
    return out;
  }
  SceneFixture fx;
};

TEST_F(FrameTest, CreatedObjectsStartBeforeTheirFirstFrameStep) {
  auto& host = fx.load(R"({
    "templates": [ { "id": "child", "components": [ { "type": "Probe" } ] } ],
    "objects": [ { "id": "a", "components": [ { "type": "Probe", "spawn": "child", "spawnOnFirstUpdate": true } ] } ]
  })");
  host.run(3);
  // The child is created during a's update in frame 1, yet gets neither an update nor a late call
  // in that frame; its start comes in frame 2, ahead of a's update.
  const std::vector<std::string> expected = {
      "0:a:create", "1:a:start", "1:a:update", "1:child#1:create", "1:a:late",
      "2:child#1:start", "2:a:update", "2:child#1:update", "2:a:late", "2:child#1:late",
      "3:a:update", "3:child#1:update", "3:a:late", "3:child#1:late"};
  EXPECT_EQ(journal(), expected);
}

TEST_F(FrameTest, ZeroDelayCallRequestedByADelayedCallRunsOneFrameLater) {
  auto& host = fx.load(R"({ "objects": [ { "id": "a", "components": [ { "type": "Probe" } ] } ] })");
  host.runFrame();
  fx.engine().invoke(fx.component<Probe>("a"), "First", 0.0f);  // requested between frames: due in frame 2
  host.run(3);
  EXPECT_EQ(entries("First"), std::vector<std::string>{"2:a:First"});
  EXPECT_EQ(entries("Second"), std::vector<std::string>{"3:a:Second"});
}

TEST_F(FrameTest, SequenceWaitsForNestedOneAndEndsWhenHidden) {
  auto& host = fx.load(R"({ "objects": [ { "id": "s", "components": [ { "type": "Sequencer" } ] } ] })");
  host.run(6);  // 1/60 s frames: the 0.05 s wait requested in frame 2 is due at frame 5 (0.0833 ≥ 0.0833)
  const std::vector<std::string> expected = {"1:s:outer begins", "1:s:inner begins", "2:s:inner ends",
                                             "2:s:outer resumes", "5:s:outer after wait", "6:s:tick"};
  EXPECT_EQ(entries(":s:"), expected);
  EXPECT_EQ(fx.engine().liveSequenceCount(), 1u);
  fx.object("s").setActive(false);
  // No frame runs between hiding and this check, so the sequence has to end within setActive
  // itself.
  EXPECT_EQ(fx.engine().liveSequenceCount(), 0u);
  fx.object("s").setActive(true);
  // A sequence still alive would add a tick in each of frames 7, 8 and 9.
  host.run(3);
  EXPECT_EQ(entries("tick").size(), 1u);  // the ended sequence never resumes
}

TEST_F(FrameTest, DestroyedObjectsAreSweptAtTheEndOfTheFrame) {
  auto& host = fx.load(R"({ "objects": [
      { "id": "a", "components": [ { "type": "Probe", "target": "b" } ] },
      { "id": "b", "components": [ { "type": "Sequencer" } ] } ] })");
  // Lets b start its sequence, so that the count of zero at the end shows it ended along with b.
  host.runFrame();
  Probe& probe = fx.component<Probe>("a");
  fx.engine().destroy(&fx.object("b"));
  EXPECT_FALSE(probe.target.isMissing());  // still there until the sweep
  host.runFrame();
  EXPECT_TRUE(probe.target.isMissing());
  EXPECT_EQ(fx.engine().findObject("b"), nullptr);
  EXPECT_EQ(fx.engine().liveSequenceCount(), 0u);
}

TEST_F(FrameTest, MissingReferenceEndsTheStepLogsAndRetriesNextFrame) {
  auto& host = fx.load(R"({ "objects": [ { "id": "a", "components": [ { "type": "Probe", "useTargetEachFrame": true } ] } ] })");
  host.run(2);
  EXPECT_EQ(entries("before").size(), 2u);
  EXPECT_EQ(entries("after").size(), 0u);
  EXPECT_EQ(entries("late").size(), 2u);  // the other calls go on
  EXPECT_EQ(host.logLines().count("Probe on \"a\": reference \"target\" is missing"), 2);
}

TEST_F(FrameTest, PausedFrameStepsAreSkippedAndComeBackInCreationOrder) {
  auto& host = fx.load(R"({ "objects": [ { "id": "a", "components": [ { "type": "Pauser" } ] },
      { "id": "b", "components": [ { "type": "Pauser", "pauseInFrame": 1 } ] },
      { "id": "c", "components": [ { "type": "Pauser" } ] } ] })");
  host.run(2);
  fx.engine().setUpdating(fx.component<Pauser>("b"), true);  // between frames: back in frame 3
  host.runFrame();
  // In frame 4 b pauses again; in frame 5 a puts it back during the steps: from frame 6 on.
  fx.component<Pauser>("b").pauseInFrame = 4;
  // a updates ahead of b, so in frame 4 its wake-up comes before b pauses and changes nothing; the
  // one in frame 5 finds b paused.
  fx.component<Pauser>("a").wake = &fx.object("b");
  host.run(3);
  const std::vector<std::string> expected = {"1:a:update", "1:b:update", "1:c:update", "2:a:update", "2:c:update",
                                             "3:a:update", "3:b:update", "3:c:update", "4:a:update", "4:b:update",
                                             "4:c:update", "5:a:update", "5:c:update", "6:a:update", "6:b:update",
                                             "6:c:update"};
  EXPECT_EQ(entries("update"), expected);
  EXPECT_EQ(entries("b:late").size(), 6u);  // its other calls go on
}

TEST_F(FrameTest, DelayedDestroyWaitsItsTime) {
  auto& host = fx.load(R"({ "objects": [ { "id": "a", "components": [ { "type": "Probe" } ] } ] })");
  // Requested at time 0, before the first frame. After five frames the time is 5/60 = 0.083, still
  // short of 0.1.
  fx.engine().destroy(&fx.object("a"), 0.1f);
  host.run(5);
  EXPECT_NE(fx.engine().findObject("a"), nullptr);
  host.run(1);  // frame 6: time 0.1 reaches the due time
  EXPECT_EQ(fx.engine().findObject("a"), nullptr);
}

}  // namespace
}  // namespace runner::test
