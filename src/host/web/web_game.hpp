#pragma once
/// The game in the page: the headless host's engine fed by the browser platform, fixed frames of
/// simulation on the browser's animation frames, drawn with the windowed host's renderer.
#include <memory>
#include <string>

#include "host/core/host.hpp"
#include "host/core/real_time_loop.hpp"
#include "host/web/web_platform.hpp"

namespace runner {

class GlRenderer;

class WebGame {
 public:
  /// The platform must outlive the game (a page may replace its game on the same platform).
  WebGame(const TypeRegistry& types, WebPlatform& platform, HostOptions options);
  ~WebGame();
  WebGame(const WebGame&) = delete;
  WebGame& operator=(const WebGame&) = delete;

  /// Prepares the renderer and loads the first scene; fails with the reason it cannot.
  Result<void> start(const std::string& scene);
  /// One animation frame at `now` seconds: runs the fixed simulation frames the clock has made
  /// due (up to 4; none while the page is hidden) and draws the latest.
  void animationFrame(double now);
  /// The state the page's test hook reports, as one JSON object (reads, never writes).
  std::string stateJson();
  HostCore& host() { return host_; }
  /// From now on the frames take their input from the host's input script (and its screen
  /// size) instead of the page's pointer: a recorded run played live, for the page's tests.
  void playScript() { loop_.setScripted(true); }

 private:
  static void visibilityChanged(bool hidden, void* self);

  WebPlatform* platform_;
  HostCore host_;
  RealTimeLoop loop_;
  std::unique_ptr<GlRenderer> renderer_;
  std::unique_ptr<EngineObserver> sound_;
  std::unique_ptr<EngineObserver> sceneLoads_;
  std::int64_t draws_ = 0;
};

}  // namespace runner
