#pragma once
/// What a real-time platform (a window, a browser page) reports between two draws: pointer and
/// app events, each with the moment it arrived, and the screen's size.
#include <cstdint>
#include <vector>

#include "engine/input.hpp"

namespace runner {

struct TimedEvent {
  /// PauseKey: the pause key (Escape or P), which pauses a running app and resumes a paused one.
  enum class Kind : std::uint8_t { Pointer, App, PauseKey };
  Kind kind = Kind::Pointer;
  /// When the event arrived, in seconds on the platform's monotonic clock.
  double time = 0.0;
  PointerEvent pointer{};
  AppEvent app = AppEvent::Pause;
};

/// Filled by the platform, emptied by the real-time loop as frames take the events.
struct PlatformInput {
  PlatformInput() { events.reserve(256); }
  /// In arrival order.
  std::vector<TimedEvent> events;
  int screenWidth = 540;
  int screenHeight = 960;
  /// The window's picture was lost or resized: draw again even if no frame ran.
  bool redraw = false;
  /// Presses of the inspector's key (F1 on the desktop) since the host last looked.
  int inspectorKey = 0;

  void addPointer(double time, PointerEvent e) { events.push_back({TimedEvent::Kind::Pointer, time, e, {}}); }
  /// A pause (the app hidden or out of focus). Platforms never report a resume: the player
  /// resumes with the pause panel's control or the pause key.
  void addApp(double time, AppEvent e) { events.push_back({TimedEvent::Kind::App, time, {}, e}); }
  void addPauseKey(double time) { events.push_back({TimedEvent::Kind::PauseKey, time, {}, {}}); }
};

/// The one press a real-time platform follows (a mouse button, or the first finger down): a
/// second press while one is held and a release with none held are dropped, so the game sees
/// down, moves, up, in that order.
class PointerPress {
 public:
  bool held() const { return held_; }
  /// Adds the event, arrived at `time`, to `input` unless it breaks that order; true when added.
  bool add(PlatformInput& input, double time, PointerEvent::Kind kind, Vec2 at) {
    if (kind == PointerEvent::Kind::Down) {
      if (held_) return false;
      held_ = true;
    } else if (kind == PointerEvent::Kind::Up) {
      if (!held_) return false;
      held_ = false;
    }
    input.addPointer(time, {kind, at});
    return true;
  }

 private:
  bool held_ = false;
};

}  // namespace runner
