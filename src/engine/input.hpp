#pragma once
/// The pointer (mouse button or first touch) and the screen, as the host reported them this frame.
#include <array>
#include <cstdint>

#include "engine/math.hpp"

namespace runner {

/// One pointer change reported by the host, in screen pixels from the bottom-left corner.
struct PointerEvent {
  enum class Kind : std::uint8_t { Down, Move, Up };
  Kind kind = Kind::Move;
  Vec2 position{0.0f};
};

/// App lifecycle changes reported by the host.
enum class AppEvent : std::uint8_t { Pause, Resume };

/// What the host hands the engine for one frame. Fixed capacity: a frame never allocates.
struct FrameInput {
  static constexpr std::size_t kMaxEvents = 32;
  float deltaTime = 1.0f / 60.0f;
  /// Every frame has the same deltaTime: time is then frameCount × deltaTime, computed in double.
  bool fixedRate = true;
  int screenWidth = 540;
  int screenHeight = 960;
  std::array<PointerEvent, kMaxEvents> pointer{};
  std::size_t pointerCount = 0;
  std::array<AppEvent, 4> app{};
  std::size_t appCount = 0;

  /// Adds a pointer event; beyond the capacity the last one is replaced (moves are coalesced).
  void addPointer(PointerEvent e);
  void addApp(AppEvent e) {
    if (appCount < app.size()) app[appCount++] = e;
  }
};

/// The pointer state of the current frame.
class Input {
 public:
  /// Where the pointer is (the last reported position), in screen pixels from the bottom-left;
  /// the third coordinate is 0.
  Vec3 pointerPosition() const { return Vec3(position_, 0.0f); }
  /// The primary pointer went down during this frame.
  bool pointerPressedThisFrame() const { return pressed_; }
  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }

 private:
  friend class Engine;
  Vec2 position_{0.0f};
  bool pressed_ = false;
  int screenWidth_ = 540, screenHeight_ = 960;
};

}  // namespace runner
