#pragma once
/// The windowed host: plays a scene in a window in real time at a fixed frame time, and renders
/// single frames of headless runs to images. Wires the engine the same way as the headless host (it drives one).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/core/host.hpp"
#include "host/core/real_time_loop.hpp"

namespace runner {

struct PlayOptions {
  HostOptions host;
  /// The scene to start with; "" plays "Startup", or "Demo" when there is no such scene.
  std::string scene;
  /// Where to write the run's input as an input script ("" writes none).
  std::string recordFile;
  /// Reload the running scene when its files change on disk (`runner play --live`).
  bool live = false;
  /// Also takes the game's log lines, those the host wrote before the session began included
  /// (the program shows warnings with it); null for none. Must outlive the session.
  LogSink* log = nullptr;
};

class Platform;
class GlRenderer;
class Inspector;
class LiveScene;

/// A game played on a platform in real time: fixed frames of 1 / the target frame rate, as many
/// as the platform's clock has made due (up to 4 per drawn frame), each with the platform events
/// that arrived before it; the latest frame is drawn into the platform's window and shown.
/// playInWindow loops over it; tests drive it with a platform of their own and a fake clock.
class WindowSession {
 public:
  /// Needs the platform's GL context current for its whole life.
  WindowSession(const TypeRegistry& types, Platform& platform, const PlayOptions& options);
  ~WindowSession();
  WindowSession(const WindowSession&) = delete;
  WindowSession& operator=(const WindowSession&) = delete;

  /// Prepares the renderer and loads the first scene; fails with the reason it cannot.
  Result<void> start();
  /// Takes the platform's events, runs the frames due by the platform's clock and, when any ran
  /// (or the window asks for it), draws the latest and shows it; false (running no frame) once
  /// the user asked to quit.
  bool step();
  /// Waits on the platform until the next frame falls due (while paused, until an event comes
  /// or a tenth of a second has passed; with the inspector up, a frame's time at most).
  void wait();
  HostCore& host() { return host_; }
  RealTimeLoop& loop() { return loop_; }
  /// The run's input so far, as an input script (when the options ask for a record file).
  const InputScript& recorded() const { return loop_.recorded(); }
  /// Frames drawn so far.
  std::int64_t draws() const { return draws_; }
  /// The inspector (F1), where this build has one.
  Inspector* inspector() { return inspector_.get(); }
  /// The live reload of the scene's files, when the options ask for it.
  LiveScene* live() { return live_.get(); }
  /// The scene the game asked for and could not load, the first time one failed ("" for none).
  const std::string& unloadedScene() const { return unloadedScene_; }

 private:
  Platform& platform_;
  const PlayOptions& options_;
  HostCore host_;
  RealTimeLoop loop_;
  std::unique_ptr<GlRenderer> renderer_;
  std::unique_ptr<EngineObserver> sound_;
  std::unique_ptr<LiveScene> live_;
  std::unique_ptr<Inspector> inspector_;
  std::int64_t draws_ = 0;
  std::string unloadedScene_;
  /// What is shown over the picture: a live reload's problems, or a scene the game asked for
  /// and could not load (its line, then the loader's).
  const std::vector<std::string>& problems();
  std::vector<std::string> unloadedLines_;
};

/// How a game in the window went.
struct WindowPlay {
  /// Why no window could be had, when none could (no display can be reached, no video system, no
  /// window or GL context); nothing was played then, and a caller may play headless instead.
  std::optional<std::string> noWindow;
  /// The scene the game asked for and could not load ("" when every load it asked for came).
  std::string unloadedScene;
};

/// Plays until the window is closed; says so in `noWindow` when no window can be opened, and
/// fails with a reason when the game cannot start in it (or the recording cannot be written).
Result<WindowPlay> playInWindow(const TypeRegistry& types, const PlayOptions& options);

struct ShotOptions {
  HostOptions host;
  std::string scene;
  std::int64_t frames = 1;
  std::string inputFile;
  std::string outFile;
};

/// Runs the scene headless for `frames` frames at the host's fixed frame time, then draws the
/// last frame offscreen (no display needed) and writes it as a PNG.
Result<void> renderShot(const TypeRegistry& types, const ShotOptions& options);

}  // namespace runner
