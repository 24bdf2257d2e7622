#pragma once
/// What a real-time platform (a window, a browser page) reports between two draws: pointer and
/// app events, each with the moment it arrived, and the screen's size.
#include <cstdint>
#include <vector>

#include "engine/input.hpp"

namespace runner {

struct TimedEvent {
  enum class Kind : std::uint8_t { Pointer, App };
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
  void addApp(double time, AppEvent e) { events.push_back({TimedEvent::Kind::App, time, {}, e}); }
};

}  // namespace runner
