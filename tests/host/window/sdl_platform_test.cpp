// The SDL2 platform's events as the engine sees them, through SDL's offscreen video driver (no
// display needed). Skipped where no window can be opened.
#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "host/window/sdl_platform.hpp"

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
    auto platform = makeSdlPlatform({});
    if (!platform) GTEST_SKIP() << "no window here: " << platform.message();
    platform_ = std::move(*platform);
    PlatformInput drain;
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
  const double before = platform_->now();
  motion(10, 10);  // not pressed: no pointer event
  button(SDL_MOUSEBUTTONDOWN, 100, 900);
  motion(120, 800);
  button(SDL_MOUSEBUTTONDOWN, 1, 1, SDL_TOUCH_MOUSEID);  // a touch's mouse copy counts once
  button(SDL_MOUSEBUTTONUP, 130, 700);
  PlatformInput in;
  ASSERT_TRUE(platform_->pollEvents(in));
  const double after = platform_->now();
  EXPECT_EQ(in.screenWidth, 540);
  EXPECT_EQ(in.screenHeight, 960);
  ASSERT_EQ(in.events.size(), 3u);
  const struct {
    PointerEvent::Kind kind;
    Vec2 position;
  } expected[] = {{PointerEvent::Kind::Down, {100, 60}}, {PointerEvent::Kind::Move, {120, 160}}, {PointerEvent::Kind::Up, {130, 260}}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const TimedEvent& e = in.events[i];
    ASSERT_EQ(e.kind, TimedEvent::Kind::Pointer);
    EXPECT_EQ(e.pointer.kind, expected[i].kind);
    EXPECT_EQ(e.pointer.position, expected[i].position);
    // Stamped on the platform's clock, to the millisecond SDL keeps.
    EXPECT_GE(e.time, before - 0.002);
    EXPECT_LE(e.time, after);
    if (i > 0) {
      EXPECT_GE(e.time, in.events[i - 1].time);
    }
  }
}

TEST_F(SdlPlatformTest, FocusLossPausesAndRegainingOnlyRedraws) {
  window(SDL_WINDOWEVENT_FOCUS_LOST);
  window(SDL_WINDOWEVENT_MINIMIZED);
  window(SDL_WINDOWEVENT_RESTORED);
  window(SDL_WINDOWEVENT_FOCUS_GAINED);
  PlatformInput in;
  ASSERT_TRUE(platform_->pollEvents(in));
  // Each loss is a pause (the real-time loop drops the second); the game then waits behind its
  // pause panel for the player to resume it.
  ASSERT_EQ(in.events.size(), 2u);
  for (const TimedEvent& e : in.events) {
    EXPECT_EQ(e.kind, TimedEvent::Kind::App);
    EXPECT_EQ(e.app, AppEvent::Pause);
  }
  EXPECT_TRUE(in.redraw);
}

TEST_F(SdlPlatformTest, EscapeAndPAreThePauseKeyAndTheirRepeatsDoNotCount) {
  for (SDL_Keycode key : {SDLK_ESCAPE, SDLK_p, SDLK_q}) {
    for (Uint8 repeat : {0, 1}) {
      SDL_Event e{};
      e.type = SDL_KEYDOWN;
      e.key.keysym.sym = key;
      e.key.repeat = repeat;
      push(e);
    }
  }
  PlatformInput in;
  ASSERT_TRUE(platform_->pollEvents(in));
  ASSERT_EQ(in.events.size(), 2u);
  for (const TimedEvent& e : in.events) EXPECT_EQ(e.kind, TimedEvent::Kind::PauseKey);
}

TEST_F(SdlPlatformTest, F1IsTheInspectorsKeyAndItsRepeatsDoNotCount) {
  for (Uint8 repeat : {0, 1, 1, 0}) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_F1;
    e.key.repeat = repeat;
    push(e);
  }
  SDL_Event other{};
  other.type = SDL_KEYDOWN;
  other.key.keysym.sym = SDLK_F2;
  push(other);
  PlatformInput in;
  ASSERT_TRUE(platform_->pollEvents(in));
  EXPECT_EQ(in.inspectorKey, 2);
  EXPECT_TRUE(in.events.empty()) << "keys are not the game's input";
}

TEST_F(SdlPlatformTest, ClosingTheWindowQuits) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  push(e);
  PlatformInput in;
  EXPECT_FALSE(platform_->pollEvents(in));
}

}  // namespace
}  // namespace runner
