#pragma once
/// Scripted input for headless runs: pointer and app events at given frames, read from a small
/// text file that replays and tests share.
///
///   # frame  event   x    y
///   30       down    270  120
///   31       move    300  120
///   40       up
///   90       pause
///   95       resume
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input.hpp"

namespace runner {

struct ScriptEvent {
  enum class Kind : std::uint8_t { Down, Move, Up, Pause, Resume };
  std::int64_t frame = 0;
  Kind kind = Kind::Move;
  Vec2 position{0.0f};
  bool hasPosition = false;
};

class InputScript {
 public:
  /// Parses the text; on failure returns false with "NAME:LINE: reason" in `error`.
  static bool parse(std::string_view text, const std::string& name, InputScript& out, std::string& error);
  /// Reads and parses a file.
  static bool load(const std::string& path, InputScript& out, std::string& error);

  void add(ScriptEvent e);
  /// Adds this frame's events to `input` (events must be asked for in frame order).
  void fill(std::int64_t frame, FrameInput& input);
  const std::vector<ScriptEvent>& events() const { return events_; }
  /// The text form, which parse reads back to the same events.
  std::string text() const;

 private:
  std::vector<ScriptEvent> events_;  // frame order
  std::size_t next_ = 0;
  Vec2 last_{0.0f};
};

}  // namespace runner
