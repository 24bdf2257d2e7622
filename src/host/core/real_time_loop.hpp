#pragma once
/// A headless host's frames run in real time, as a window or a browser page runs them: fixed
/// frames paced by a FramePacer, each platform event delivered to the frame it arrived before,
/// and an app pause that stops the game's clock until the resume. Platform-independent: the
/// window host calls it from its loop, the browser host from its animation-frame callback.
#include <cstdint>
#include <functional>

#include "host/core/frame_pacer.hpp"
#include "host/core/host.hpp"
#include "host/core/platform_input.hpp"

namespace runner {

class RealTimeLoop {
 public:
  /// Frames last 1 / the engine's target frame rate, or the host's frame time while no scene
  /// asks for a rate. Each frame's input is the platform's events for it, handed to the host's
  /// runFrame(const FrameInput&).
  explicit RealTimeLoop(HostCore& host);
  RealTimeLoop(const RealTimeLoop&) = delete;
  RealTimeLoop& operator=(const RealTimeLoop&) = delete;

  /// Where the platform adds its events.
  PlatformInput& input() { return input_; }
  /// Runs the frames due by `now` (seconds on the platform's clock) and returns how many ran.
  /// A pause the platform reported is delivered in the frame it arrived before (run at once if
  /// none is due yet); after it nothing runs until a resume, which restarts the clock at the
  /// moment it arrived and is delivered in the first frame after it. Pause and resume never run
  /// in the same frame.
  ///
  /// The app controls (engine/app_control.hpp) are answered here, before the game sees the
  /// press: a press on the pause control becomes a pause, one on the resume control a resume
  /// (only while paused), one on the sound control turns the sound setting over at once (and
  /// asks for a redraw); the pause key pauses or resumes. Such a press never reaches the game,
  /// nor does any press begun while paused: the paused game is behind its panel. A pause while
  /// paused and a resume while running are dropped.
  int advance(double now);
  /// Called with the new setting when the sound control turns it over.
  void setSoundListener(std::function<void(bool on)> listener) { soundListener_ = std::move(listener); }
  /// When the next frame falls due (infinity while paused or held), for a host that waits.
  double nextFrameTime() const;
  /// The app is paused (between a reported pause and its resume).
  bool appPaused() const { return appPaused_; }

  /// Starts the clock again at `now` with a frame due at once, as if the time since the last
  /// frame had not passed (after a start-up stall such as the first draw's).
  void restartClock(double now);

  /// Holds the game still without telling it (an inspector's pause): no frame runs until the
  /// hold ends, and the clock restarts then; events wait for the next frame.
  void hold(double now, bool on);
  bool held() const { return held_; }
  /// While held, runs one frame now with the events so far.
  void stepHeld();

  /// Scripted: the frames take the host's own input (its input script, its screen size) in
  /// place of the platform's, whose pointer then goes nowhere (a recorded run played live).
  void setScripted(bool on) { scripted_ = on; }

  /// Records every frame's input as an input script, which `runner sim` replays at the fixed
  /// frame time to the same frames.
  void setRecording(bool on) { recording_ = on; }
  const InputScript& recorded() const { return recorded_; }
  const FramePacer& pacer() const { return pacer_; }
  /// The frame time of the frames at the fixed rate (a `runner sim --dt` that replays them).
  float fixedFrameTime() const { return fixedFrameTime_; }

 private:
  float wantedFrameTime() const;
  /// Answers the app controls and the pause key in the events not yet looked at (see advance).
  void takeControls();
  /// False for an event that goes no further; may turn a press or a key into an app event.
  bool keep(TimedEvent& e);
  /// Runs one frame with the waiting events that arrived by `until`, stopping after a pause;
  /// true when it delivered a pause.
  bool runFrame(double until);

  HostCore& host_;
  FramePacer pacer_;
  PlatformInput input_;
  std::size_t taken_ = 0;  // events of input_ already delivered
  std::size_t looked_ = 0;  // events of input_ already seen by takeControls (from taken_ on)
  bool willPause_ = false;   // paused once every event looked at is delivered
  bool controlPress_ = false;  // the press held now is a control's (or began while paused)
  std::function<void(bool)> soundListener_;
  FrameInput frame_;
  bool fixedRate_ = true;
  float fixedFrameTime_;
  bool appPaused_ = false;
  bool held_ = false;
  bool recording_ = false;
  bool scripted_ = false;
  InputScript recorded_;
};

}  // namespace runner
