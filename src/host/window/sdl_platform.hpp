#pragma once
/// The desktop's platform: SDL2's window, input, clock and sound behind the real-time hosts' seam.
#include <memory>
#include <string>

#include "engine/result.hpp"
#include "host/core/platform.hpp"

namespace runner {

struct WindowOptions {
  std::string title = "runner";
  int width = 540;
  int height = 960;
};

/// The SDL2 platform: a resizable window with a GL 3.3 core context, or the reason no window can
/// be opened. Sound falls back to silence, never to a failure.
Result<std::unique_ptr<Platform>> makeSdlPlatform(const WindowOptions& options);

}  // namespace runner
