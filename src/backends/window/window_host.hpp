#pragma once
/// The windowed host: plays a scene in a window with real frame time, and renders single frames
/// of headless runs to images. Wires the engine the same way as the headless host (it drives one).
#include <cstdint>
#include <string>

#include "backends/headless/host.hpp"

namespace runner {

struct PlayOptions {
  HostOptions host;
  /// The scene to start with; "" plays "Startup", or "Demo" when there is no such scene.
  std::string scene;
  /// Where to write the run's input as an input script ("" writes none).
  std::string recordFile;
};

/// Plays until the window is closed; false with a reason in `error` when it cannot start.
bool playInWindow(const TypeRegistry& types, const PlayOptions& options, std::string& error);

struct ShotOptions {
  HostOptions host;
  std::string scene;
  std::int64_t frames = 1;
  std::string inputFile;
  std::string outFile;
};

/// Runs the scene headless for `frames` frames at the host's fixed frame time, then draws the
/// last frame offscreen (no display needed) and writes it as a PNG; false with a reason in
/// `error`.
bool renderShot(const TypeRegistry& types, const ShotOptions& options, std::string& error);

}  // namespace runner
