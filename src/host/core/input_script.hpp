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
///   1        dt      0.0171    # frame time from this frame on, the clock a running sum of them
///   1        screen  540 960   # screen size in pixels from this frame on
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input.hpp"
#include "engine/result.hpp"

namespace runner {

struct ScriptEvent {
  enum class Kind : std::uint8_t { Down, Move, Up, Pause, Resume, FrameTime, Screen };
  std::int64_t frame = 0;
  Kind kind = Kind::Move;
  /// Pointer position; for Screen, the width and height.
  Vec2 position{0.0f};
  bool hasPosition = false;
  /// For FrameTime: seconds.
  float seconds = 0.0f;
};

/// Where a frame's input comes from when a host runs frames from its own loop (HostCore::run): an
/// input file, an autopilot. (A real-time loop and a test that builds each frame's input hand it
/// to HostCore::runFrame(const FrameInput&) themselves.)
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  /// Adds frame `frame`'s events to `input`, which holds the host's frame time and screen size
  /// (a source may set those too). Called once per frame, in frame order, before the frame runs.
  virtual void fill(std::int64_t frame, FrameInput& input) = 0;
};

/// An input file's events, frame by frame.
class InputScript : public FrameSource {
 public:
  /// The script in the text, or the failure "NAME:LINE: reason".
  static Result<InputScript> parse(std::string_view text, const std::string& name);
  /// Reads and parses a file.
  static Result<InputScript> load(const std::string& path);

  /// Adds an event after those of its frame and the frames before; one for a frame already filled
  /// is never delivered.
  void add(ScriptEvent e);
  /// Appends what a frame's input held (pointer and app events, the screen size whenever it
  /// changes, and the frame time whenever it changes on a frame that is not of the fixed rate),
  /// so that replaying the script runs the same frames.
  void record(std::int64_t frame, const FrameInput& input);
  /// Adds this frame's events to `input` (events must be asked for in frame order). From its
  /// first frame-time line on, a script sets each frame's deltaTime and marks the frame as
  /// variable-rate (frames before it keep the host's fixed rate); a script with screen sizes
  /// sets the size.
  void fill(std::int64_t frame, FrameInput& input) override;
  /// The script carries frame times of its own (a run recorded with per-frame real time, as
  /// window recordings were before their frames had a fixed length).
  bool hasFrameTimes() const { return hasFrameTimes_; }
  const std::vector<ScriptEvent>& events() const { return events_; }
  /// The text form, which parse reads back to the same events.
  std::string text() const;

 private:
  std::vector<ScriptEvent> events_;  // frame order
  std::size_t next_ = 0;
  Vec2 last_{0.0f};
  bool hasFrameTimes_ = false;
  bool variableRate_ = false;  // a frame-time line has been reached
  float frameTime_ = 1.0f / 60.0f;
  bool hasScreen_ = false;
  int width_ = 0, height_ = 0;
  // What record() last wrote.
  float recordedFrameTime_ = -1.0f;
  int recordedWidth_ = 0, recordedHeight_ = 0;
};

}  // namespace runner
