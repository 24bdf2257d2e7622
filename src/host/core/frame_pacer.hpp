#pragma once
/// The steady pace of a real-time host (a window, a browser page): simulation frames of one fixed
/// length, as many as real time has made due, however fast or slow the machine draws.
#include <cstdint>

namespace runner {

/// Counts the fixed frames that real time has made due. Frame k (k = 0, 1, …) after the clock's
/// start falls due at start + k × frameTime, so the first frame is due at once. A host asks
/// before each draw how many frames to run; when drawing is faster than the simulation it gets 0
/// and waits until nextFrameTime(). When drawing falls behind it gets up to kMaxFramesPerDraw,
/// and the time beyond those is dropped (the game slows for a moment rather than spiralling into
/// ever longer catch-ups). Platform-independent: the window and the browser hosts share it.
class FramePacer {
 public:
  static constexpr int kMaxFramesPerDraw = 4;
  /// `frameTime` in seconds, greater than 0. The clock starts at the first framesDue call.
  explicit FramePacer(float frameTime);

  /// Given the real time now (seconds on a monotonic clock), how many simulation frames to run
  /// before the next draw (0..kMaxFramesPerDraw); they count as run from this call on. 0 while
  /// paused.
  int framesDue(double now);
  /// When the i-th frame (from 0) of those the last framesDue call handed out fell due: a
  /// platform event that arrived at or before that moment, and after the frame before it, is
  /// that frame's input.
  double dueTime(int i) const;
  /// Nothing is due until resume.
  void pause();
  /// Restarts the clock at `now`, with its first frame due at once: paused time is never
  /// simulated.
  void resume(double now);
  bool paused() const { return paused_; }
  /// When the next frame falls due, for a host that waits (sleep or vsync); infinity while paused.
  double nextFrameTime() const;

  float frameTime() const { return frameTime_; }
  /// A new frame length from the next frame on, keeping the time the next frame is due.
  void setFrameTime(float frameTime);

  /// Seconds of real time the last framesDue call dropped (0 when it dropped none).
  double droppedSeconds() const { return dropped_; }
  /// Drops closer together than this (in real seconds) belong to one episode.
  static constexpr double kDropEpisodeGap = 1.0;
  /// The last framesDue call dropped time, and none had for kDropEpisodeGap: the first drop of
  /// an episode, the moment to say so once.
  bool dropEpisodeBegan() const { return episodeBegan_; }

 private:
  double frameAt(std::int64_t k) const { return origin_ + static_cast<double>(k) * frameTime_; }

  float frameTime_;
  double origin_ = 0.0;    // when frame 0 fell due
  std::int64_t done_ = 0;  // frames handed out since origin_
  std::int64_t batch_ = 0; // the first frame of the last batch
  bool started_ = false;
  bool paused_ = false;
  double dropped_ = 0.0;
  double lastDrop_ = -1e300;  // when time was last dropped
  bool episodeBegan_ = false;
};

}  // namespace runner
