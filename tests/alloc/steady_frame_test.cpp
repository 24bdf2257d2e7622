// Steady frames allocate nothing: the engine's frame with behaviours, sequences and delayed calls
// running, the physics step, a stage running over its ground pieces, and the shipped stage while
// it waits for its start. The counter (bench/support/allocation_count) sees every allocation path
// the program has, so these are exact counts, not timings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/builtin_types.hpp"
#include "engine/engine.hpp"
#include "engine/sequence.hpp"
#include "support/allocation_count.hpp"
#include "support/circle_course.hpp"
#include "support/game.hpp"
#include "support/running_stage.hpp"

namespace runner {
namespace {

// Counts the allocations `fn` makes.
template <class Fn>
long allocationsOf(Fn&& fn) {
  bench::startCountingAllocations();
  fn();
  return bench::stopCountingAllocations();
}

// What each allocation path hands back goes through here, so that the compiler cannot pair an
// allocation with its release and leave both out.
void* volatile sink = nullptr;

struct alignas(64) OverAligned {
  char bytes[64];
};

struct AllocationPath {
  const char* name;
  void (*allocateAndRelease)();
};

const AllocationPath kPaths[] = {
    {"new", [] { sink = ::operator new(24); ::operator delete(sink); }},
    {"new[]", [] { sink = ::operator new[](24); ::operator delete[](sink); }},
    {"nothrow new", [] { sink = ::operator new(24, std::nothrow); ::operator delete(sink); }},
    {"nothrow new[]", [] { sink = ::operator new[](24, std::nothrow); ::operator delete[](sink); }},
    {"aligned new", [] { sink = new OverAligned; delete static_cast<OverAligned*>(sink); }},
    {"aligned new[]", [] { sink = new OverAligned[2]; delete[] static_cast<OverAligned*>(sink); }},
    {"aligned nothrow new",
     [] {
       sink = ::operator new(64, std::align_val_t{64}, std::nothrow);
       ::operator delete(sink, std::align_val_t{64});
     }},
    {"malloc", [] { sink = std::malloc(24); std::free(sink); }},
    {"calloc", [] { sink = std::calloc(3, 8); std::free(sink); }},
    {"realloc", [] { sink = std::realloc(nullptr, 24); std::free(sink); }},
    {"aligned_alloc", [] { sink = std::aligned_alloc(64, 128); std::free(sink); }},
    {"posix_memalign",
     [] {
       void* p = nullptr;
       if (posix_memalign(&p, 64, 128) == 0) sink = p;
       std::free(sink);
     }},
    {"strdup (inside the C library)", [] { sink = strdup("a string the C library copies"); std::free(sink); }},
    {"std::string", [] {
       std::string s(100, 'x');
       sink = s.data();
     }},
};

TEST(AllocationCounter, SeesEveryAllocationPath) {
  for (const AllocationPath& path : kPaths) {
    EXPECT_EQ(allocationsOf(path.allocateAndRelease), 1) << path.name;
  }
  EXPECT_EQ(allocationsOf([] {}), 0);
}

// --- the engine ----------------------------------------------------------------------------

// A frame step of its own.
class Stepper : public Behaviour {
 public:
  float value = 0;
  static void describe(Describe<Stepper>& d) { d.type("Stepper"); }
  void onUpdate() override { value += time().deltaTime; }
  void onLateUpdate() override { value -= 0.5f * time().deltaTime; }
};

// Sequences of every kind of wait: the next frame, seconds, and a nested sequence it starts
// (whose coroutine frame comes from the engine's pool).
class Waiter : public Behaviour {
 public:
  int rounds = 0;
  static void describe(Describe<Waiter>& d) { d.type("Waiter"); }
  void onStart() override { startSequence(Loop()); }
  Sequence Loop() {
    for (;;) {
      co_await NextFrame();
      co_await WaitSeconds(0.05f);
      co_await Child();
      ++rounds;
    }
  }
  Sequence Child() { co_await NextFrame(); }
};

// A delayed named call that asks for itself again, and a short sequence started in every frame.
class Caller : public Behaviour {
 public:
  int calls = 0;
  static void describe(Describe<Caller>& d) {
    d.type("Caller");
    d.method<&Caller::Again>("Again");
  }
  void onStart() override { invoke("Again", 0.0f); }
  void onUpdate() override { startSequence(Blink()); }
  void Again() {
    ++calls;
    invoke("Again", 0.03f);
  }
  Sequence Blink() { co_await WaitSeconds(0.1f); }
};

TEST(SteadyFrameAllocations, EngineWithBehavioursSequencesAndDelayedCalls) {
  TypeRegistry types;
  registerEngineTypes(types);
  types.add<Stepper>();
  types.add<Waiter>();
  types.add<Caller>();
  HostOptions options;
  options.physics = false;
  HostCore host(types, options);
  std::string json = R"({"objects": [)";
  for (int i = 0; i < 300; ++i) {
    if (i) json += ',';
    json += R"({"id": "o)" + std::to_string(i) +
            R"(", "components": [{"type": "Stepper"}, {"type": "Waiter"}, {"type": "Caller"}]})";
  }
  json += "]}";
  auto loaded = host.loadSceneText(json);
  ASSERT_TRUE(loaded) << loaded.message();
  host.run(60);  // past the start calls, with the pools and queues at their steady size
  EXPECT_EQ(allocationsOf([&] { host.run(600); }), 0);
  EXPECT_GT(host.engine().findObject("o0")->getComponent<Waiter>()->rounds, 0);
  EXPECT_GT(host.engine().findObject("o0")->getComponent<Caller>()->calls, 0);
  EXPECT_EQ(host.logLines().count(LogLevel::Error), 0);
}

// --- physics -------------------------------------------------------------------------------

// Once every pair of the circle has been met, Bullet recycles them: a step, with its contact
// and trigger events, allocates nothing in the project's code or in Bullet.
TEST(SteadyFrameAllocations, PhysicsStep) {
  bench::Course course(1000);
  bench::Lap lap(course);
  for (int i = 0; i < 1000; ++i) lap.step();
  lap.resetHeard();
  EXPECT_EQ(allocationsOf([&] {
              for (int i = 0; i < 1000; ++i) lap.step();
            }),
            0);
  EXPECT_GT(lap.heard(), 0u);  // the steps had events to deliver
}

// --- the stage -----------------------------------------------------------------------------

// The character running over 100 ground pieces with the stage manager, the cameras and the HUD:
// after one pass over the course (the solver's and the pools' storage at its largest), two more
// allocate nothing.
TEST(SteadyFrameAllocations, StageRunningOverItsCourse) {
  bench::Stage stage = bench::makeStage(100);
  const int lap = static_cast<int>(stage.courseEnd / stage.player->runSpeed) + 10;
  auto run = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      stage.host->runFrame();
      stage.keepOnCourse();
    }
  };
  run(lap);
  EXPECT_EQ(allocationsOf([&] { run(2 * lap); }), 0);
  EXPECT_TRUE(stage.player->start && stage.player->isGround);
}

// Counts the objects the game creates, so that the frames where it does can be told apart.
class CreationCount : public EngineObserver {
 public:
  void objectCreated(const SceneObject&) override { ++created; }
  long created = 0;
};

// The shipped stage waiting for its start control: the tutorial's finger loops, the fire
// spawner makes an effect every two seconds. Every frame that creates no object allocates
// nothing (the host's log record is emptied as it goes, so that its growth is not counted).
TEST(SteadyFrameAllocations, ShippedStageWaitingForItsStart) {
  HostCore host(test::gameTypes(), test::shippedAssets());
  auto loaded = host.loadScene("Proposal3");
  ASSERT_TRUE(loaded) << loaded.message();
  CreationCount creations;
  host.engine().addObserver(&creations);
  auto frame = [&] {
    const long before = creations.created;
    const long allocated = allocationsOf([&] { host.runFrame(); });
    host.logLines().lines.clear();
    return creations.created == before ? allocated : 0;
  };
  for (int i = 0; i < 600; ++i) frame();  // three spawner periods: every pool at its size
  std::vector<std::int64_t> allocatingFrames;
  for (int i = 0; i < 1200; ++i) {
    if (frame() != 0) allocatingFrames.push_back(host.engine().time().frameCount);
  }
  EXPECT_TRUE(allocatingFrames.empty()) << allocatingFrames.size() << " frames allocated, the first "
                                        << allocatingFrames.front();
  EXPECT_GT(creations.created, 0);  // the spawner ran
  host.engine().removeObserver(&creations);
}

}  // namespace
}  // namespace runner
