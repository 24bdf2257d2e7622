#pragma once
/// How many pixels a real-time host draws per screen point: the device's pixel ratio up to a cap,
/// times a drawing scale that falls in steps while drawn frames miss their time and rises again
/// when there is room. Only the picture's sharpness changes: the game's screen (in points), its
/// frames and its input stay as they are.
#include <array>
#include <cstddef>
#include <cstdint>

namespace runner {

class DrawScale {
 public:
  /// Phones report ratios of 3 and more; past 2 the picture is hardly sharper and costs more than
  /// twice the pixels.
  static constexpr double kMaxPixelRatio = 2.0;
  /// The drawing scale's steps, from full to the lowest (half the capped ratio).
  static constexpr std::array<double, 5> kSteps = {1.0, 0.85, 0.7, 0.6, 0.5};
  /// A drawn frame misses its time when it comes more than this long after the one before it
  /// (one and a half frames at 60 a second).
  static constexpr double kMissedAfter = 1.5 / 60.0;
  /// Drawn frames looked at before a step down: it is taken when a third of them missed.
  static constexpr int kWindow = 30;
  /// Drawn frames in a row with at most kCalmMisses misses before a step up; doubled after each
  /// step up that had to be taken back, up to kLongestCalm.
  static constexpr int kCalm = 120;
  static constexpr int kCalmMisses = 2;
  static constexpr int kLongestCalm = 1920;
  /// A gap this long is a stall (a hidden page, a first draw), not a missed frame.
  static constexpr double kStall = 0.5;

  /// A frame drawn at `now` (seconds on a monotonic clock). True when the scale changed (the
  /// host then resizes its drawing buffer).
  bool frameDrawn(double now);
  /// The drawing scale now (one of kSteps).
  double scale() const { return kSteps[step_]; }
  /// Pixels per screen point for a device of that pixel ratio.
  double pixelRatio(double devicePixelRatio) const;

 private:
  void restartWindows();

  std::size_t step_ = 0;
  bool drawnBefore_ = false;
  double last_ = 0.0;
  int windowFrames_ = 0, windowMisses_ = 0;  // since the last step down was considered
  int calmFrames_ = 0, calmMisses_ = 0;      // since the last step
  int calmNeeded_ = kCalm;
  int sinceRise_ = kLongestCalm;  // drawn frames since the last step up (a step down soon after doubles the calm)
};

}  // namespace runner
