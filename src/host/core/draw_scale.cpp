/*
 * Lowers or raises the drawing scale by the gaps between drawn frames. Each counted frame feeds
 * two tallies: a short window that can take the scale a step down, and a longer calm run that can
 * take it a step up. Either step restarts both.
 */
#include "host/core/draw_scale.hpp"

#include <algorithm>

namespace runner {

double DrawScale::pixelRatio(double devicePixelRatio) const {
  return std::clamp(devicePixelRatio, 1.0, kMaxPixelRatio) * scale();
}

void DrawScale::restartWindows() {
  windowFrames_ = windowMisses_ = 0;
  calmFrames_ = calmMisses_ = 0;
}

bool DrawScale::frameDrawn(double now) {
  const double gap = now - last_;
  const bool first = !drawnBefore_;
  drawnBefore_ = true;
  last_ = now;
  // Such a gap enters neither tally, but last_ has already moved, so the next gap is measured from
  // this frame.
  if (first || gap > kStall || gap < 0.0) return false;
  const bool missed = gap > kMissedAfter;
  sinceRise_ = std::min(sinceRise_ + 1, kLongestCalm);
  ++windowFrames_;
  ++calmFrames_;
  windowMisses_ += missed ? 1 : 0;
  calmMisses_ += missed ? 1 : 0;
  if (windowFrames_ >= kWindow) {
    // Ten misses in 30 frames suffice: 3 * 10 reaches 30, while nine give 27.
    const bool behind = 3 * windowMisses_ >= kWindow;
    windowFrames_ = windowMisses_ = 0;
    if (behind && step_ + 1 < kSteps.size()) {
      ++step_;
      // Up and straight down again: the scale above is out of reach for now; wait longer.
      if (sinceRise_ < kCalm) calmNeeded_ = std::min(2 * calmNeeded_, kLongestCalm);
      restartWindows();
      return true;
    }
  }
  if (calmMisses_ > kCalmMisses) {
    calmFrames_ = calmMisses_ = 0;
  } else if (calmFrames_ >= calmNeeded_ && step_ > 0) {
    --step_;
    sinceRise_ = 0;
    restartWindows();
    return true;
  }
  return false;
}

}  // namespace runner
