#pragma once
/// The seam between a real-time host and the machine it runs on: a window or a page with a GL
/// context, input events, a clock for frame pacing, and sound out. The desktop's is SDL2's
/// (host/window/sdl_platform.hpp), the browser's the page's (host/web/web_platform.hpp).
#include "host/core/anti_aliasing.hpp"
#include "host/core/platform_input.hpp"

namespace runner {

class AudioClip;

class Platform {
 public:
  virtual ~Platform() = default;
  /// Adds the pointer and app events that arrived since the last call to `input`, each stamped
  /// with the moment it arrived on the clock of `now()`, and sets its screen size; false once the
  /// user asked to quit.
  virtual bool pollEvents(PlatformInput& input) = 0;
  /// The size of the drawable area in pixels (larger than the screen size on high-DPI screens).
  virtual void drawableSize(int& width, int& height) const = 0;
  /// Shows the frame just drawn.
  virtual void present() = 0;
  /// Seconds on a monotonic clock.
  virtual double now() const = 0;
  /// Waits until `now()` reaches `seconds`, or less when an event arrives first (returns at once
  /// when the time has come).
  virtual void waitUntil(double seconds) = 0;
  /// Starts a one-shot clip over whatever is sounding; silent when there is no sound device.
  virtual void playSound(const AudioClip& clip, float volume) = 0;
  /// Silences whatever is sounding (off) or lets sounds be heard again (on); the sound setting
  /// turned over. Sounds started while off are never started (the host does not ask).
  virtual void setSoundOn(bool /*on*/) {}
  /// A short vibration, where the device has one.
  virtual void vibrate(float /*seconds*/) {}
  /// Samples per pixel the picture is drawn with, as chosen when the platform opened, with the
  /// log line that says why there are none where the choice was to leave them off.
  virtual SampleChoice sampling() const { return {}; }

  // For the inspector's UI (Dear ImGui, its context current), on platforms that can feed it.
  /// While on, the window's input also goes to the UI, and presses over its windows go only
  /// there; true when this platform feeds the UI (false: it gets no input).
  virtual bool setUiActive(bool /*on*/) { return false; }
  /// Before each UI frame: hands the UI the display size and the input since the last.
  virtual void newUiFrame() {}
  /// Stops feeding the UI for good (before its context goes).
  virtual void detachUi() {}
};

}  // namespace runner
