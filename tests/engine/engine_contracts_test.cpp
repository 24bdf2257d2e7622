// The engine's set-up contracts that are checked as it runs: the observer list is fixed while
// observers are being called, the log's sinks while they write, and the physics world is not
// swapped under live objects.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/check.hpp"
#include "engine/engine.hpp"
#include "engine/log.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

struct CheckFired : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// While it lives, a failed check throws instead of stopping the program.
class ThrowingChecks {
 public:
  ThrowingChecks()
      : previous_(setCheckHook([](const char*, int, const char*, const char* message) { throw CheckFired(message); })) {}
  ~ThrowingChecks() { setCheckHook(previous_); }
  ThrowingChecks(const ThrowingChecks&) = delete;
  ThrowingChecks& operator=(const ThrowingChecks&) = delete;

 private:
  CheckHook previous_;
};

/// Counts the objects it hears of; on the first one it tries to change the observer list.
class Meddler : public EngineObserver {
 public:
  enum class Move { LeaveItself, AddAnother };
  Meddler(Engine& engine, Move move) : engine_(engine), move_(move) {}
  void objectCreated(const SceneObject&) override {
    if (++created != 1) return;
    if (move_ == Move::LeaveItself) {
      engine_.removeObserver(this);
    } else {
      engine_.addObserver(&other_);
    }
  }
  int created = 0;

 private:
  Engine& engine_;
  Move move_;
  EngineObserver other_;
};

TEST(EngineContracts, ObserversChangeOnlyOutsideAnObserversCall) {
  for (Meddler::Move move : {Meddler::Move::LeaveItself, Meddler::Move::AddAnother}) {
    SCOPED_TRACE(move == Meddler::Move::LeaveItself ? "leave itself" : "add another");
    SceneFixture fx(SceneFixture::withoutPhysics());
    Engine& engine = fx.load(R"({ "objects": [ { "id": "a" } ] })").engine();
    ThrowingChecks checks;
    Meddler meddler(engine, move);
    engine.addObserver(&meddler);
    EXPECT_THROW(engine.createObject("first"), CheckFired);
    // The refused change left the list as it was: the meddler still hears of objects...
    engine.createObject("second");
    EXPECT_EQ(meddler.created, 2);
    // ... and leaves cleanly between calls.
    engine.removeObserver(&meddler);
    engine.createObject("third");
    EXPECT_EQ(meddler.created, 2);
  }
}

/// On its first line, tries to leave the log it is written by.
class LeavingSink : public LogSink {
 public:
  explicit LeavingSink(Log& log) : log_(log) {}
  void write(const LogLine&) override {
    if (++lines == 1) log_.removeSink(this);
  }
  int lines = 0;

 private:
  Log& log_;
};

TEST(EngineContracts, LogSinksChangeOnlyOutsideASinksWrite) {
  Log log;
  ThrowingChecks checks;
  LeavingSink sink(log);
  log.addSink(&sink);
  EXPECT_THROW(log.info("first"), CheckFired);
  // The refused removal left the sink in place, and the log writes on.
  log.info("second");
  EXPECT_EQ(sink.lines, 2);
  log.removeSink(&sink);
  log.info("third");
  EXPECT_EQ(sink.lines, 2);
}

TEST(EngineContracts, ThePhysicsWorldIsSetBeforeAnyObjectExists) {
  SceneFixture fx;
  Engine& engine = fx.load(R"({ "objects": [ { "id": "a", "components": [ { "type": "SphereCollider" } ] } ] })").engine();
  ThrowingChecks checks;
  PhysicsBackend* world = engine.physics();
  ASSERT_NE(world, nullptr);
  // The collider joined `world`; a new world would never hear that it left.
  EXPECT_THROW(engine.setPhysics(nullptr), CheckFired);
  EXPECT_EQ(engine.physics(), world);
}

}  // namespace
}  // namespace runner::test
