// The window's choice of multisampling from the GL renderer string, and the window opened with it.
#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <utility>

#include "app/game_types.hpp"
#include "host/core/anti_aliasing.hpp"
#include "host/window/sdl_platform.hpp"
#include "host/window/window_host.hpp"

namespace runner {
namespace {

// Renderer strings as drivers report them: software rasterisers draw without multisampling,
// GPUs (whatever else their string names, such as the LLVM a driver compiles with) with 4 samples.
TEST(AntiAliasing, SoftwareRasterisersDrawWithoutSamplesAndGpusWithFour) {
  struct Case {
    const char* renderer;
    int samples;
  };
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", 0},
      {"softpipe", 0},
      {"Software Rasterizer", 0},  // Mesa's swrast
      {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)", 0},
      {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", 0},
      {"Microsoft Basic Render Driver", 0},
      {"Apple Software Renderer", 0},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 4},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", 4},
      {"Mali-G78", 4},
      {"Adreno (TM) 650", 4},
      {"ANGLE (Apple, ANGLE Metal Renderer: Apple M1, Unspecified Version)", 4},
      {"", 4},  // a context that names no renderer still gets what it offers
  };
  for (const Case& c : cases) {
    const SampleChoice choice = chooseSamples(c.renderer);
    EXPECT_EQ(choice.samples, c.samples) << c.renderer;
    EXPECT_EQ(isSoftwareRasteriser(c.renderer), c.samples == 0) << c.renderer;
    if (c.samples == 0) {
      EXPECT_EQ(choice.note.rfind("anti-aliasing off: ", 0), 0u) << choice.note;
      EXPECT_NE(choice.note.find(c.renderer), std::string::npos) << "the line names the renderer: " << choice.note;
    } else {
      EXPECT_EQ(choice.note, "") << c.renderer;
    }
  }
}

// The window, opened through SDL's offscreen driver, draws as its renderer allows, and a session
// on it says once in the log when it leaves multisampling off.
TEST(AntiAliasing, TheWindowChoosesByItsRendererAndTheSessionLogsIt) {
  for (const char* lib : {"libEGL_mesa.so.0", "libglapi.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
    dlopen(lib, RTLD_NOW | RTLD_NODELETE);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  auto made = makeSdlPlatform({});
  if (!made) GTEST_SKIP() << "no window here: " << made.message();
  std::unique_ptr<Platform> platform = std::move(*made);
  using GetString = const unsigned char* (*)(unsigned);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  ASSERT_NE(getString, nullptr);
  const std::string renderer = reinterpret_cast<const char*>(getString(0x1F01));  // GL_RENDERER
  const SampleChoice sampling = platform->sampling();
  int drawn = -1;
  ASSERT_EQ(SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &drawn), 0);
  EXPECT_EQ(sampling.samples, drawn) << "the window's context has the samples chosen";
  TypeRegistry types;
  registerAllTypes(types);
  PlayOptions options;
  options.host.assets = RUNNER_SOURCE_DIR "/assets";
  WindowSession session(types, *platform, options);
  auto started = session.start();
  ASSERT_TRUE(started) << started.message();
  const int notes = session.host().logLines().count("anti-aliasing off: \"" + renderer +
                                                    "\" is a software rasteriser, which draws a multisampled frame "
                                                    "several times slower");
  if (isSoftwareRasteriser(renderer)) {
    EXPECT_EQ(sampling.samples, 0) << renderer;
    EXPECT_EQ(notes, 1);
  } else {
    EXPECT_LE(sampling.samples, kWantedSamples) << renderer;
    EXPECT_EQ(notes, 0);
  }
}

}  // namespace
}  // namespace runner
