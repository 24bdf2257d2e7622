// The renderer within OpenGL ES 3.0, as phones and browsers run it: the same stage drawn in an ES
// 3.0 context and in a desktop one gives the same picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/game_types.hpp"
#include "backends/gl/gl_renderer.hpp"
#include "host/core/host.hpp"
#include "host/window/offscreen.hpp"

namespace runner {
namespace {

constexpr int kWidth = 270, kHeight = 480;

/// The stage mid-run, drawn in a fresh context of `api`, or the reason there is no such context
/// here (a renderer that does not start fails the test as well).
Result<std::vector<std::uint8_t>> drawStage(GlApi api) {
  TypeRegistry types;
  registerAllTypes(types);
  HostOptions options;
  options.assets = RUNNER_SOURCE_DIR "/assets";
  HostCore host(types, options);
  auto input = InputScript::load(RUNNER_SOURCE_DIR "/assets/inputs/goal_run.txt");
  EXPECT_TRUE(input) << input.message();
  if (input) host.script() = std::move(*input);
  const auto loaded = host.loadScene("Proposal3");
  EXPECT_TRUE(loaded) << loaded.message();
  host.run(240);
  auto context = OffscreenContext::create(kWidth, kHeight, api);
  if (!context) return context.failure();
  GlRenderer renderer;
  if (auto ready = renderer.init(host.engine().log()); !ready) {
    ADD_FAILURE() << ready.message();
    return ready.failure();
  }
  renderer.draw(host.engine(), kWidth, kHeight, 540, 960);
  return (*context)->readPixels();
}

TEST(GlesShotTest, TheStageLooksTheSameInOpenGlEs3) {
  const auto drawnDesktop = drawStage(GlApi::Desktop);
  if (!drawnDesktop) GTEST_SKIP() << "no desktop GL here: " << drawnDesktop.message();
  const auto drawnEs = drawStage(GlApi::Es3);
  if (!drawnEs) GTEST_SKIP() << "no OpenGL ES 3.0 here: " << drawnEs.message();
  const std::vector<std::uint8_t>& desktop = *drawnDesktop;
  const std::vector<std::uint8_t>& es = *drawnEs;
  ASSERT_EQ(es.size(), desktop.size());
  // Rasterisers may round a few edge pixels differently; the picture must be the same.
  std::size_t differing = 0;
  for (std::size_t i = 0; i < es.size(); i += 4)
    for (std::size_t c = 0; c < 3; ++c)
      if (std::abs(int(es[i + c]) - int(desktop[i + c])) > 6) {
        ++differing;
        break;
      }
  EXPECT_LT(differing, es.size() / 4 / 200) << differing << " of " << es.size() / 4 << " pixels differ";
}

}  // namespace
}  // namespace runner
