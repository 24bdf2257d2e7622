#pragma once
/// How many samples per pixel a real-time picture is drawn with. Multisampling is cheap on a GPU
/// (a phone's resolves it tile by tile) but costs a software rasteriser several times the frame
/// (Mesa's llvmpipe drew the stage 3.2 times slower with 4 samples: bench/README.md), which would
/// cost the window its frame rate. Pictures drawn offscreen (`runner shot`) keep 4 samples.
#include <string>
#include <string_view>

namespace runner {

/// Samples per pixel asked for where the context offers them on a hardware renderer.
inline constexpr int kWantedSamples = 4;

/// True when a GL renderer string names a software rasteriser: Mesa's llvmpipe, softpipe and
/// swrast, Chromium's SwiftShader, Windows' basic render driver, "software renderer"s (any case).
bool isSoftwareRasteriser(std::string_view renderer);

struct SampleChoice {
  /// Samples per pixel to draw with: `kWantedSamples`, or 0 for none.
  int samples = 0;
  /// One line for the log when multisampling is left off on purpose, else empty.
  std::string note;
};

/// The choice for a real-time picture drawn by `renderer` (the GL renderer string).
SampleChoice chooseSamples(std::string_view renderer);

}  // namespace runner
