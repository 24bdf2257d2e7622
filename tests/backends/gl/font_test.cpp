// The font text is drawn with: one that cannot be read draws no text and says so once.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "backends/gl/gl_renderer.hpp"
#include "engine/log.hpp"
#include "host/window/offscreen.hpp"
#include "support/temp_folder.hpp"

namespace runner {
namespace {

TEST(RendererFont, AFontThatCannotBeReadIsSaidOnceAsAWarning) {
  auto context = OffscreenContext::create(64, 64);
  if (!context) GTEST_SKIP() << "no offscreen GL here: " << context.message();
  const test::TempFolder folder;
  const std::string empty = (folder / "empty.ttf").string();
  std::ofstream{empty};
  const struct {
    const char* file;
    bool said;
  } cases[] = {{GlRenderer::kFontFile, false}, {"/nonexistent/DejaVuSans.ttf", true}, {empty.c_str(), true}};
  for (const auto& c : cases) {
    Log log;
    MemoryLogSink lines;
    log.addSink(&lines);
    GlRenderer renderer;
    const auto ready = renderer.init(log, c.file);
    ASSERT_TRUE(ready) << ready.message();  // the rest of the picture is drawn
    ASSERT_EQ(lines.lines.size(), c.said ? 1u : 0u) << c.file;
    if (!c.said) continue;
    EXPECT_EQ(lines.lines[0].level, LogLevel::Warning);
    EXPECT_EQ(lines.lines[0].text, std::string("the font ") + c.file + " cannot be read: no text is drawn");
  }
}

}  // namespace
}  // namespace runner
