#include "host/core/real_time_loop.hpp"

#include <algorithm>
#include <limits>

#include "host/core/app_controls.hpp"

namespace runner {

RealTimeLoop::RealTimeLoop(HostCore& host)
    : host_(host), pacer_(wantedFrameTime()), fixedFrameTime_(pacer_.frameTime()) {}

float RealTimeLoop::wantedFrameTime() const {
  const int rate = host_.engine().time().targetFrameRate;
  return rate > 0 ? 1.0f / static_cast<float>(rate) : host_.options().frameTime;
}

int RealTimeLoop::advance(double now) {
  // Before the first frame the frame time is free to follow the first scene's rate; later a
  // change makes the clock a running sum, as a recording's frame-time line replays it.
  if (host_.engine().time().frameCount == 0) {
    pacer_.setFrameTime(wantedFrameTime());
    fixedFrameTime_ = pacer_.frameTime();
  }
  takeControls();
  std::vector<TimedEvent>& events = input_.events;
  // Events are taken in arrival order: a clock that stepped back must not hold later ones.
  for (std::size_t i = std::max<std::size_t>(taken_, 1); i < events.size(); ++i)
    events[i].time = std::max(events[i].time, events[i - 1].time);
  int ran = 0;
  while (!held_) {
    if (appPaused_) {
      auto resume = std::find_if(events.begin() + static_cast<std::ptrdiff_t>(taken_), events.end(),
                                 [](const TimedEvent& e) { return e.kind == TimedEvent::Kind::App && e.app == AppEvent::Resume; });
      if (resume == events.end()) break;
      // The clock restarts when the resume arrived; whatever waited goes to its first frame.
      const double at = std::min(resume->time, now);
      for (auto e = events.begin() + static_cast<std::ptrdiff_t>(taken_); e <= resume; ++e) e->time = std::min(e->time, at);
      pacer_.resume(at);
      appPaused_ = false;
    }
    const int due = pacer_.framesDue(now);
    if (pacer_.dropEpisodeBegan())
      host_.engine().log().warning("frame pacing: drawing fell more than 4 frames behind; time is dropped rather than caught up");
    bool paused = false;
    for (int i = 0; i < due && !paused; ++i, ++ran) paused = runFrame(pacer_.dueTime(i));
    if (!paused) {
      // A pause that came after the last frame due is delivered now, not when the next falls due.
      auto pause = std::find_if(events.begin() + static_cast<std::ptrdiff_t>(taken_), events.end(),
                                [now](const TimedEvent& e) {
                                  return e.kind == TimedEvent::Kind::App && e.app == AppEvent::Pause && e.time <= now;
                                });
      if (pause != events.end()) {
        paused = runFrame(pause->time);
        ++ran;
      }
    }
    if (!paused) break;
  }
  events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(taken_));
  looked_ -= taken_;
  taken_ = 0;
  return ran;
}

void RealTimeLoop::takeControls() {
  std::vector<TimedEvent>& events = input_.events;
  std::size_t kept = looked_;
  for (std::size_t i = looked_; i < events.size(); ++i) {
    TimedEvent e = events[i];
    if (keep(e)) events[kept++] = e;
  }
  events.resize(kept);
  looked_ = kept;
}

bool RealTimeLoop::keep(TimedEvent& e) {
  switch (e.kind) {
    case TimedEvent::Kind::PauseKey:
      e.kind = TimedEvent::Kind::App;
      e.app = willPause_ ? AppEvent::Resume : AppEvent::Pause;
      willPause_ = !willPause_;
      return true;
    case TimedEvent::Kind::App: {
      const bool pause = e.app == AppEvent::Pause;
      if (pause == willPause_) return false;
      willPause_ = pause;
      return true;
    }
    case TimedEvent::Kind::Pointer: break;
  }
  if (e.pointer.kind != PointerEvent::Kind::Down) {
    if (!controlPress_) return true;
    if (e.pointer.kind == PointerEvent::Kind::Up) controlPress_ = false;
    return false;
  }
  // The control the player saw under the finger: the picture last drawn is of the last frame run.
  AppControl* control = appControlAt(host_.engine(), e.pointer.position);
  if (control == nullptr && !willPause_) return true;
  controlPress_ = true;
  if (control == nullptr) return false;
  switch (control->action()) {
    case AppControl::Action::Pause:
    case AppControl::Action::Resume: {
      const bool pause = control->action() == AppControl::Action::Pause;
      if (pause == willPause_) return false;
      willPause_ = pause;
      e.kind = TimedEvent::Kind::App;
      e.app = pause ? AppEvent::Pause : AppEvent::Resume;
      return true;
    }
    case AppControl::Action::Sound: {
      const bool on = !soundSettingOn(host_.engine().store());
      setSoundSetting(host_.engine(), on);
      if (soundListener_) soundListener_(on);
      input_.redraw = true;
      return false;
    }
  }
  return false;
}

bool RealTimeLoop::runFrame(double until) {
  frame_ = FrameInput{};
  frame_.deltaTime = pacer_.frameTime();
  frame_.fixedRate = fixedRate_;
  frame_.screenWidth = input_.screenWidth;
  frame_.screenHeight = input_.screenHeight;
  bool paused = false;
  const std::vector<TimedEvent>& events = input_.events;
  while (taken_ < events.size() && events[taken_].time <= until && !paused) {
    const TimedEvent& e = events[taken_++];
    if (e.kind == TimedEvent::Kind::Pointer) {
      frame_.addPointer(e.pointer);
      continue;
    }
    frame_.addApp(e.app);
    // After a pause the game waits for its resume, which comes in a frame of its own.
    paused = e.app == AppEvent::Pause;
    if (!paused) appPaused_ = false;
  }
  const std::int64_t frame = scripted_ ? host_.runFrame() : host_.runFrame(frame_);
  if (recording_) recorded_.record(frame, frame_);
  if (paused) {
    appPaused_ = true;
    pacer_.pause();
  }
  if (const float want = wantedFrameTime(); want != pacer_.frameTime()) {
    pacer_.setFrameTime(want);
    fixedRate_ = false;
  }
  return paused;
}

double RealTimeLoop::nextFrameTime() const {
  if (held_ || appPaused_) return std::numeric_limits<double>::infinity();
  return pacer_.nextFrameTime();
}

void RealTimeLoop::restartClock(double now) {
  if (!held_ && !appPaused_) pacer_.resume(now);
}

void RealTimeLoop::hold(double now, bool on) {
  if (on == held_) return;
  held_ = on;
  if (held_) {
    pacer_.pause();
  } else if (!appPaused_) {
    pacer_.resume(now);
  }
}

void RealTimeLoop::stepHeld() {
  if (!held_) return;
  takeControls();
  runFrame(std::numeric_limits<double>::infinity());
  std::vector<TimedEvent>& events = input_.events;
  events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(taken_));
  looked_ -= taken_;
  taken_ = 0;
}

}  // namespace runner
