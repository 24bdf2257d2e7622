#include "host/core/frame_pacer.hpp"

#include <cmath>
#include <limits>

#include "engine/check.hpp"

namespace runner {

FramePacer::FramePacer(float frameTime) : frameTime_(frameTime) {
  RUNNER_CHECK(frameTime > 0.0f, "a frame lasts some time");
}

int FramePacer::framesDue(double now) {
  dropped_ = 0.0;
  episodeBegan_ = false;
  batch_ = done_;
  if (paused_) return 0;
  if (!started_) resume(now);
  if (now < frameAt(done_)) return 0;
  // Frames 0..due-1 have fallen due by now.
  std::int64_t due = static_cast<std::int64_t>(std::floor((now - origin_) / frameTime_)) + 1;
  // The division may round across a frame boundary; the due times themselves decide, so that a
  // host told to wait until nextFrameTime() always finds a frame due then.
  while (frameAt(due) <= now) ++due;
  while (due > done_ + 1 && frameAt(due - 1) > now) --due;
  std::int64_t n = due - done_;
  if (n > kMaxFramesPerDraw) {
    // Shift the clock so that the frames run are the latest ones due; the rest never run.
    const std::int64_t skipped = n - kMaxFramesPerDraw;
    dropped_ = static_cast<double>(skipped) * frameTime_;
    origin_ += dropped_;
    episodeBegan_ = now - lastDrop_ > kDropEpisodeGap;
    lastDrop_ = now;
    n = kMaxFramesPerDraw;
  }
  batch_ = done_;
  done_ += n;
  return static_cast<int>(n);
}

double FramePacer::dueTime(int i) const { return frameAt(batch_ + i); }

void FramePacer::pause() { paused_ = true; }

void FramePacer::resume(double now) {
  paused_ = false;
  started_ = true;
  origin_ = now;
  done_ = 0;
  batch_ = 0;
}

double FramePacer::nextFrameTime() const {
  if (paused_) return std::numeric_limits<double>::infinity();
  return frameAt(done_);
}

void FramePacer::setFrameTime(float frameTime) {
  RUNNER_CHECK(frameTime > 0.0f, "a frame lasts some time");
  if (frameTime == frameTime_) return;
  const double next = frameAt(done_);
  frameTime_ = frameTime;
  origin_ = next;
  done_ = 0;
  batch_ = 0;
}

}  // namespace runner
