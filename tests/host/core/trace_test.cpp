// Traces and input scripts: the same scene, input and frame time give the same bytes; bad input
// files are rejected with their line named before a run begins.
#include <gtest/gtest.h>

#include <sstream>

#include "app/game_types.hpp"
#include "host/core/trace.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

// Each call builds its own registry and host, so two calls share no state and equal traces can
// only come from equal runs. The checks here are EXPECT because gtest's ASSERT macros return
// without a value, which a function returning a string can't do; a script that fails to parse is
// reported and the run goes on without it.
std::string traceOf(const std::string& scene, const std::string& input, int frames) {
  TypeRegistry types;
  registerAllTypes(types);
  HostCore host(types, SceneFixture::defaultOptions());
  auto script = InputScript::parse(input, "in.txt");
  EXPECT_TRUE(script) << script.message();
  if (script) host.script() = std::move(*script);
  std::ostringstream out;
  std::vector<WatchPath> watches{*WatchPath::parse("crate.position"), *WatchPath::parse("crate.Rigidbody.mass")};
  // The writer is in place before the scene loads: the test below expects the load in the line of
  // frame 1.
  TraceWriter trace(host.engine(), out, watches);
  auto loaded = host.loadScene(scene);
  EXPECT_TRUE(loaded) << loaded.message();
  for (int i = 0; i < frames; ++i) {
    host.runFrame();
    trace.endFrame();
  }
  return out.str();
}

TEST(Trace, SameSceneAndInputGiveTheSameBytes) {
  const std::string input = "3 down 10 20\n4 move 30 20\n9 up\n12 pause\n13 resume\n";
  const std::string a = traceOf("Demo", input, 120);
  const std::string b = traceOf("Demo", input, 120);
  EXPECT_EQ(a, b);
  // Two empty or equally wrong traces would also match, so this and the next check pin real
  // content. The time is 1/60 as a float, 0.016666668.
  EXPECT_NE(a.find("{\"frame\":1,\"time\":0.016666668,\"sceneLoaded\":[\"Demo\"]"), std::string::npos);
  EXPECT_NE(a.find("\"crate.Rigidbody.mass\":1"), std::string::npos);
}

TEST(InputScript, RejectsBadLinesNamingThem) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"1 down 10 20\n2 fly\n", "in.txt:2: unknown event \"fly\" (down, move, up, pause, resume, dt or screen)"},
      {"# comment\n\nx down 1 2\n", "in.txt:3: expected a frame number from 1 to 1000000000, got \"x\""},
      {"5 up\n4 down 1 2\n", "in.txt:2: frame 4 comes before frame 5"},
      {"1 down 1\n", "in.txt:1: down takes x and y in screen pixels"},
      {"1 move nan 2\n", "in.txt:1: x and y must be finite numbers"},
      {"1 pause now\n", "in.txt:1: pause takes nothing after it"},
      {"1 down 1 2\xff\n", "in.txt:1: unexpected character (input files are plain ASCII)"},
  };
  for (const Case& c : cases) {
    auto script = InputScript::parse(c.text, "in.txt");
    EXPECT_FALSE(script) << c.text;
    EXPECT_EQ(script.message(), c.error);
  }
}

TEST(InputScript, TextReadsBackToTheSameEvents) {
  // Two events share frame 1, which is allowed; only a step back to an earlier frame is an error.
  auto a = InputScript::parse("1 down 10.5 20\n1 move 11 20\n7 up\n9 pause\n10 resume\n", "a");
  ASSERT_TRUE(a) << a.message();
  auto b = InputScript::parse(a->text(), "b");
  ASSERT_TRUE(b) << b.message();
  EXPECT_EQ(a->text(), b->text());
  // Equal texts alone would not show an event lost in the first parse, so the count is checked
  // too.
  EXPECT_EQ(b->events().size(), 5u);
}

}  // namespace
}  // namespace runner::test

namespace runner::test {
namespace {

// A run with real frame times and a resized screen, recorded and replayed headless, runs the
// same frames: the engine's clock and the pointer read the same in both.
TEST(InputScript, RecordedRealTimeRunReplaysTheSameFrames) {
  // Some neighbouring times are equal, so the replay must also hold a time that doesn't change.
  const float times[] = {0.0167f, 0.0171f, 0.0171f, 0.0333f, 0.0162f, 0.0162f};
  InputScript recorded;
  std::vector<double> clock;
  {
    TypeRegistry types;
    registerAllTypes(types);
    HostCore host(types, SceneFixture::defaultOptions());
    auto loaded = host.loadScene("Demo");
    ASSERT_TRUE(loaded) << loaded.message();
    for (int frame = 0; frame < 6; ++frame) {
      FrameInput in = host.frameInput();
      in.deltaTime = times[frame];
      in.fixedRate = false;
      // Only this frame is wide. The next starts from a fresh frameInput(), and the replay must
      // return to 540 at frame 3.
      if (frame == 2) in.screenWidth = 600;
      if (frame == 1) in.addPointer({PointerEvent::Kind::Down, {12, 34}});
      if (frame == 3) in.addPointer({PointerEvent::Kind::Up, {15, 34}});
      // The frame runs before it is recorded, as its result is an argument of record().
      recorded.record(host.runFrame(in), in);
      clock.push_back(host.engine().time().timeAsDouble);
    }
  }
  TypeRegistry types;
  registerAllTypes(types);
  HostCore replay(types, SceneFixture::defaultOptions());
  auto script = InputScript::parse(recorded.text(), "rec.txt");
  ASSERT_TRUE(script) << script.message();
  replay.script() = std::move(*script);
  EXPECT_TRUE(replay.script().hasFrameTimes());
  auto loaded = replay.loadScene("Demo");
  ASSERT_TRUE(loaded) << loaded.message();
  for (int i = 0; i < 6; ++i) {
    replay.runFrame();
    // Compared exactly: a time rounded in the text would shift this sum and could shift those
    // after it.
    EXPECT_EQ(replay.engine().time().timeAsDouble, clock[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(replay.engine().time().deltaTime, times[i]);
    EXPECT_EQ(replay.engine().input().screenWidth(), i == 2 ? 600 : 540);
  }
}

}  // namespace
}  // namespace runner::test
