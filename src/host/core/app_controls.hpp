#pragma once
/// The real-time hosts' side of the app controls (engine/app_control.hpp): which control a press
/// lands on, and the sound setting they keep in the game's store.
#include "engine/app_control.hpp"
#include "engine/math.hpp"

namespace runner {

class Engine;

/// The app control a press at `screen` would land on now: the topmost element that catches the
/// pointer, then up its parents to the first with an AppControl, stopping at one with a Button or
/// PointerEvents (that press is the game's). Null when the press is the game's.
AppControl* appControlAt(Engine& engine, Vec2 screen);

/// Writes the sound setting to the engine's store (saved at once) and shows it on every sound
/// control now shown. Between frames.
void setSoundSetting(Engine& engine, bool on);

}  // namespace runner
