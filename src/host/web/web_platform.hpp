#pragma once
/// The browser's side of the real-time hosts' seam (host/core/platform.hpp): the page's
/// canvas with a WebGL 2 context, touch and mouse as the pointer, the page's visibility as app
/// pause and resume, and sound through the browser's audio.
#include <memory>
#include <string>

#include "engine/result.hpp"
#include "host/core/platform.hpp"

namespace runner {

/// The browser platform. One per page; its event callbacks live as long as it does.
class WebPlatform : public Platform {
 public:
  /// Called when the page is hidden or shown again, after the pause or resume event is queued
  /// (a hidden page gets no animation frames: the pause must reach the game from here).
  /// The drawing scale now (host/core/draw_scale.hpp): 1 draws the capped device pixel ratio.
  virtual double drawScale() const = 0;
  virtual void setVisibilityListener(void (*listener)(bool hidden, void* data), void* data) = 0;
};

/// Opens a WebGL 2 context on the page's canvas (`selector`, such as "#canvas") and starts
/// listening to its pointer and the page's visibility. Fails with a reason when the browser
/// offers no WebGL 2.
Result<std::unique_ptr<WebPlatform>> makeWebPlatform(const char* selector);

}  // namespace runner
