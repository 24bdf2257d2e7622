#pragma once
/// Rendering with no display: an EGL surfaceless GL 3.3 core (or ES 3.0) context drawing into a
/// multisampled framebuffer object (4 samples where the context has them), resolved and read back
/// as RGBA rows from the top.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/result.hpp"

namespace runner {

/// Which GL a context speaks: desktop GL 3.3 core, or OpenGL ES 3.0 (what phones and browsers
/// have; the renderer runs on both).
enum class GlApi { Desktop, Es3 };

class OffscreenContext {
 public:
  /// A current context with a `width` × `height` colour and depth target bound, or the reason
  /// there is none (no EGL, no surfaceless platform, no context of that API); drawn with
  /// `samples` per pixel for anti-aliasing (4 by default, as a window asks for; 0 for none).
  static Result<std::unique_ptr<OffscreenContext>> create(int width, int height, GlApi api = GlApi::Desktop,
                                                          int samples = 4);
  ~OffscreenContext();
  OffscreenContext(const OffscreenContext&) = delete;
  OffscreenContext& operator=(const OffscreenContext&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  /// Resolves the samples drawn so far and waits until every command has finished (for timing:
  /// it costs what a window's swap does).
  void finish() const;
  /// Samples per pixel of the drawing target (1 when the context offers no multisampling).
  int samples() const { return samples_; }
  /// The target's pixels, RGBA, top row first.
  std::vector<std::uint8_t> readPixels() const;

 private:
  OffscreenContext() = default;
  /// Resolves the multisampled target into the plain one, leaving the former bound for drawing.
  void resolve() const;
  void* display_ = nullptr;
  void* context_ = nullptr;
  unsigned framebuffer_ = 0, colour_ = 0;                          // resolved, read back
  unsigned drawFramebuffer_ = 0, drawColour_ = 0, depth_ = 0;     // multisampled, drawn into
  int width_ = 0, height_ = 0, samples_ = 0;
};

/// Writes RGBA pixels (top row first) as a PNG file.
Result<void> writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba);

}  // namespace runner
