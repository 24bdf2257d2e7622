// The SDL2 platform's events as the engine sees them, through SDL's offscreen video driver (no
// display needed). Skipped where no window can be opened.
#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "backends/window/platform.hpp"

namespace runner {
namespace {

/// SDL unloads the GL driver when it quits; pinning the driver keeps the names of its own
/// never-freed allocations in leak reports, where the suppressions in shot_test.cpp match them.
void pinGlDriver() {
  for (const char* lib : {"libEGL_mesa.so.0", "libglapi.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
    dlopen(lib, RTLD_NOW | RTLD_NODELETE);
}

class SdlPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pinGlDriver();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::string error;
    platform_ = makeSdlPlatform({}, error);
    if (!platform_) GTEST_SKIP() << "no window here: " << error;
    FrameInput drain;
    platform_->pollEvents(drain);
  }
  static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  static void button(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    e.button.which = which;
    push(e);
  }
  static void motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    push(e);
  }
  static void window(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    push(e);
  }

  std::unique_ptr<Platform> platform_;
};

TEST_F(SdlPlatformTest, MouseBecomesThePointerFromTheBottomLeft) {
  motion(10, 10);  // not pressed: no pointer event
  button(SDL_MOUSEBUTTONDOWN, 100, 900);
  motion(120, 800);
  button(SDL_MOUSEBUTTONDOWN, 1, 1, SDL_TOUCH_MOUSEID);  // a touch's mouse copy counts once
  button(SDL_MOUSEBUTTONUP, 130, 700);
  FrameInput in;
  ASSERT_TRUE(platform_->pollEvents(in));
  EXPECT_EQ(in.screenWidth, 540);
  EXPECT_EQ(in.screenHeight, 960);
  ASSERT_EQ(in.pointerCount, 3u);
  EXPECT_EQ(in.pointer[0].kind, PointerEvent::Kind::Down);
  EXPECT_EQ(in.pointer[0].position, Vec2(100, 60));
  EXPECT_EQ(in.pointer[1].kind, PointerEvent::Kind::Move);
  EXPECT_EQ(in.pointer[1].position, Vec2(120, 160));
  EXPECT_EQ(in.pointer[2].kind, PointerEvent::Kind::Up);
  EXPECT_EQ(in.pointer[2].position, Vec2(130, 260));
}

TEST_F(SdlPlatformTest, FocusLossPausesOnceAndRegainingResumes) {
  window(SDL_WINDOWEVENT_FOCUS_LOST);
  window(SDL_WINDOWEVENT_MINIMIZED);
  window(SDL_WINDOWEVENT_RESTORED);
  window(SDL_WINDOWEVENT_FOCUS_GAINED);
  FrameInput in;
  ASSERT_TRUE(platform_->pollEvents(in));
  ASSERT_EQ(in.appCount, 2u);
  EXPECT_EQ(in.app[0], AppEvent::Pause);
  EXPECT_EQ(in.app[1], AppEvent::Resume);
}

TEST_F(SdlPlatformTest, ClosingTheWindowQuits) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  push(e);
  FrameInput in;
  EXPECT_FALSE(platform_->pollEvents(in));
}

}  // namespace
}  // namespace runner
