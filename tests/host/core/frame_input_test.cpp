// The host's input script as a frame source: the events a test queues join an input file's, each
// in its own frame and after the file's events of that frame.
#include <gtest/gtest.h>

#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

TEST(FrameInput, QueuedEventsJoinTheInputFilesInFrameOrder) {
  SceneFixture fx(SceneFixture::withoutPhysics());
  HostCore& host = fx.load(R"({ "objects": [] })");
  auto script = InputScript::parse("3 down 10 10\n6 up\n", "input.txt");
  ASSERT_TRUE(script) << script.message();
  host.script() = std::move(*script);
  const Input& input = host.engine().input();
  host.run(2);
  host.pointerMove({20, 20});  // frame 3, after the file's press there
  host.runFrame();
  EXPECT_TRUE(input.pointerPressedThisFrame());
  EXPECT_EQ(input.pointerPosition(), Vec3(20, 20, 0));
  host.pointerMove({30, 30});  // frame 4, before the file's release at frame 6
  host.runFrame();
  EXPECT_EQ(input.pointerPosition(), Vec3(30, 30, 0));
  host.pointerDown({40, 40});  // frame 5
  EXPECT_EQ(host.runFrame(), 5);
  EXPECT_EQ(input.pointerPosition(), Vec3(40, 40, 0));
  EXPECT_EQ(host.script().events().size(), 5u);
}

}  // namespace
}  // namespace runner::test
