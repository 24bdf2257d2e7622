// The game in a window, driven as a user drives it: SDL events through the offscreen video
// driver (no display needed), frame by frame. Skipped where no window can be opened.
#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/game_types.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "host/window/sdl_platform.hpp"
#include "host/window/window_host.hpp"
#include "player/player_script.hpp"
#include "support/scene_lookup.hpp"

namespace runner {
namespace {

class WindowSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // As in the platform's tests: keep the GL driver loaded past SDL_Quit for leak reports.
    for (const char* lib : {"libEGL_mesa.so.0", "libglapi.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
      dlopen(lib, RTLD_NOW | RTLD_NODELETE);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    registerAllTypes(types_);
    auto platform = makeSdlPlatform({});
    if (!platform) GTEST_SKIP() << "no window here: " << platform.message();
    platform_ = std::move(*platform);
    options_.host.assets = RUNNER_SOURCE_DIR "/assets";
    session_ = std::make_unique<WindowSession>(types_, *platform_, options_);
    const auto started = session_->start();
    ASSERT_TRUE(started) << started.message();
  }
  static void button(Uint32 type, Vec2 screen) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    // SDL counts rows from the top of the window; the game's screen from the bottom.
    e.button.x = static_cast<int>(screen.x);
    e.button.y = 960 - static_cast<int>(screen.y);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  Engine& engine() { return session_->host().engine(); }
  /// Runs exactly `frames` frames, each with the events pushed so far: the game is held (as the
  /// inspector holds it) and stepped, so that a busy machine's dropped time cannot move the
  /// press to another frame.
  void runFrames(std::int64_t frames) {
    session_->loop().hold(platform_->now(), true);
    for (std::int64_t i = 0; i < frames; ++i) {
      ASSERT_TRUE(session_->step());
      session_->loop().stepHeld();
    }
  }

  TypeRegistry types_;
  PlayOptions options_;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<WindowSession> session_;
};

TEST_F(WindowSessionTest, PressingTheStartControlStartsTheRun) {
  runFrames(2);
  ASSERT_EQ(engine().activeSceneName(), "Proposal3");
  const PlayerScript* player = test::objectIn(engine(), "player").getComponent<PlayerScript>();
  runFrames(10);
  EXPECT_FALSE(player->start) << "the run waits for the start control";

  // The middle of the start control, from its rectangle as the scene lays it out.
  const SceneObject& start = test::objectIn(engine(), "startButton");
  const RectTransform* rect = start.getComponent<RectTransform>();
  const Vec2 centre = Vec2(start.localToWorld() * Vec4(rect->rectMin() + 0.5f * rect->size(), 0, 1));
  button(SDL_MOUSEBUTTONDOWN, centre);
  runFrames(1);
  button(SDL_MOUSEBUTTONUP, centre);
  runFrames(1);
  EXPECT_TRUE(player->start);
  EXPECT_FALSE(start.activeInHierarchy()) << "the start control is hidden once the run starts";
}

}  // namespace
}  // namespace runner
