/*
 * Plays a game in real time from a platform's clock and events, and draws the last frame of a
 * headless run to a PNG. playInWindow opens the platform, builds a WindowSession on it and
 * alternates step and wait until step returns false; then it writes the recording and delivers the
 * attribution. Each step fills the loop's input with events, lets the loop run the frames due, and
 * draws when a frame ran or a redraw is wanted. renderShot needs no session: it runs the host for
 * a number of frames, then draws once.
 */
#include "host/window/window_host.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "backends/gl/gl_renderer.hpp"
#include "host/core/attribution_delivery.hpp"
#include "host/core/live_scene.hpp"
#include "host/core/sound_relay.hpp"
#if RUNNER_HAS_INSPECTOR
#include "host/window/inspector/inspector.hpp"
#endif
#include "engine/object.hpp"
#include "engine/reflect.hpp"
#include "host/core/output_file.hpp"
#include "host/window/offscreen.hpp"
#include "host/window/sdl_platform.hpp"

namespace runner {
namespace {

/// Real seconds since `start`, for the inspector's graph (never for the game).
double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// problems() returns a reference, so its empty answer needs a list that outlives the call.
const std::vector<std::string> kNoErrors;

std::string firstScene(const PlayOptions& options) {
  if (!options.scene.empty()) return options.scene;
  return std::filesystem::exists(options.host.assets / "scenes" / "Startup.json") ? "Startup" : "Demo";
}

/// How to replay a window recording: its frames have the host's fixed length.
std::string recordingHeader(WindowSession& session, const PlayOptions& options) {
  // Call this after the last step: the frame count is the engine's at the moment the header is
  // built.
  std::string dt;
  appendFloat(dt, session.loop().fixedFrameTime());
  return "# Played in the window at " + dt + " s per frame. Replay: runner sim --scene " + firstScene(options) +
         " --frames " + std::to_string(session.host().engine().time().frameCount) + " --dt " + dt + " --input FILE\n";
}

}  // namespace

// Keeps `options` by reference, so the caller's copy must outlive the session. The loop is built
// on the host, which must therefore stay declared before it.
WindowSession::WindowSession(const TypeRegistry& types, Platform& platform, const PlayOptions& options)
    : platform_(platform), options_(options), host_(types, options.host), loop_(host_),
      renderer_(std::make_unique<GlRenderer>()), sound_(std::make_unique<SoundRelay<Platform>>(platform)) {
  host_.engine().addObserver(sound_.get());
  loop_.setSoundListener([this](bool on) { platform_.setSoundOn(on); });
  loop_.setRecording(!options.recordFile.empty());
  if (options.live) live_ = std::make_unique<LiveScene>(host_);
  if (options.log != nullptr) {
    // The lines the host already holds go out first and the sink joins after, so it gets them in
    // order and none twice.
    for (const LogLine& line : host_.logLines().lines) options.log->write(line);
    host_.engine().log().addSink(options.log);
  }
}

// The engine holds plain pointers to the sink and the sound relay, so both are taken off while the
// host is still alive.
WindowSession::~WindowSession() {
  inspector_.reset();  // while the platform's context is still current
  if (options_.log != nullptr) host_.engine().log().removeSink(options_.log);
  host_.engine().removeObserver(sound_.get());
}

Result<void> WindowSession::start() {
  if (auto ready = renderer_->init(host_.engine().log()); !ready) return ready;
  if (const SampleChoice sampling = platform_.sampling(); !sampling.note.empty())
    host_.engine().log().info(sampling.note);
#if RUNNER_HAS_INSPECTOR
  inspector_ = std::make_unique<Inspector>(platform_, host_, loop_);
  if (auto ready = inspector_->init(); !ready) {
    host_.engine().log().warning("no inspector: " + ready.message());
    // Dropped, not fatal: the null checks in step and wait then treat it like a build without an
    // inspector.
    inspector_.reset();
  }
#endif
  return loadSceneOrSayWhy(host_, firstScene(options_));
}

bool WindowSession::step() {
  PlatformInput& input = loop_.input();
  // Set afresh on each step: the first picture is drawn even if no frame is due yet.
  input.redraw = draws_ == 0;
  if (!platform_.pollEvents(input)) return false;
  const double now = platform_.now();
  // Counts down to zero even without an inspector, so old presses do not pile up; two presses in
  // one step toggle twice.
  for (; input.inspectorKey > 0; --input.inspectorKey)
    if (inspector_) inspector_->toggle();
  if (live_) {
    // The console shows each reload, and every problem of one refused, as the picture does.
    switch (live_->poll(now)) {
      case LiveScene::Outcome::Reloaded:
        std::fprintf(stderr, "runner: live reload: %s reloaded\n", host_.engine().activeScene()->file.c_str());
        // The new scene must be shown even when no frame runs in this step.
        input.redraw = true;
        break;
      case LiveScene::Outcome::Refused:
        for (const std::string& e : live_->errors()) std::fprintf(stderr, "runner: live reload: %s\n", e.c_str());
        break;
      case LiveScene::Outcome::Unchanged: break;
    }
  }
  const auto simulated = std::chrono::steady_clock::now();
  const int ran = loop_.advance(now);
  // Read after the frames have run, since one of them may have asked for a scene that failed to
  // load.
  const std::vector<std::string>& errors = problems();
#if RUNNER_HAS_INSPECTOR
  if (inspector_ && ran > 0) {
    // The time is shared out evenly: 4 frames in 8 ms are recorded as four of 2 ms.
    const double each = secondsSince(simulated) / ran;
    for (int i = 0; i < ran; ++i) inspector_->recordSimulation(each);
  }
  const bool ui = inspector_ && inspector_->active(errors);
#else
  const bool ui = false;
#endif
  if (ran == 0 && !input.redraw && !ui) return true;
  const auto drawn = std::chrono::steady_clock::now();
  int width = 0, height = 0;
  platform_.drawableSize(width, height);
  renderer_->draw(host_.engine(), width, height, input.screenWidth, input.screenHeight);
#if RUNNER_HAS_INSPECTOR
  if (inspector_) {
    // The address tells which list problems() chose; a live reload's errors are drawn without this
    // heading.
    if (!unloadedLines_.empty() && &errors == &unloadedLines_)
      inspector_->draw(width, height, errors, now, "The game cannot go on: a scene it asked for could not be loaded");
    else
      inspector_->draw(width, height, errors, now);
    inspector_->recordDrawing(secondsSince(drawn));
  }
#else
  (void)drawn;
  (void)errors;
#endif
  platform_.present();
  // The first draw builds the GPU's copies of the scene and can take many frames' time; the
  // game's clock starts once it is shown.
  if (draws_++ == 0) loop_.restartClock(platform_.now());
  return true;
}

// A live reload's errors come before a failed scene load, which shows only once they are gone.
const std::vector<std::string>& WindowSession::problems() {
  if (live_ && !live_->errors().empty()) return live_->errors();
  const Engine& engine = host_.engine();
  if (engine.sceneLoad()) return kNoErrors;
  // Kept from the first failure; playInWindow hands this name to its caller.
  if (unloadedScene_.empty()) unloadedScene_ = engine.unloadedScene();
  const std::vector<std::string>& errors = engine.sceneLoad().errors();
  if (unloadedLines_.size() != errors.size() + 1) {
    unloadedLines_.assign(1, "The game could not load the scene \"" + engine.unloadedScene() + "\":");
    unloadedLines_.insert(unloadedLines_.end(), errors.begin(), errors.end());
  }
  return unloadedLines_;
}

void WindowSession::wait() {
  const double now = platform_.now();
  // A next frame 0.5 s away is cut to 0.1 s, so events and live reloads are still polled; one
  // 0.004 s away is waited for exactly.
  double longest = 0.1;
#if RUNNER_HAS_INSPECTOR
  // The inspector is redrawn even when no game frame is due.
  if (inspector_ && inspector_->active(problems())) longest = 1.0 / 60.0;
#endif
  platform_.waitUntil(std::min(loop_.nextFrameTime(), now + longest));
}

Result<WindowPlay> playInWindow(const TypeRegistry& types, const PlayOptions& options) {
  auto platform = makeSdlPlatform({});
  if (!platform) {
    // Having no window counts as a result, not a failure, so the caller can tell it from a game
    // that could not start.
    WindowPlay none;
    none.noWindow = platform.message();
    return none;
  }
  // Warnings and errors (a frame-pacing drop, a behaviour's failure) reach the console through
  // the options' log sink (the play command's warning echo).
  WindowSession session(types, **platform, options);
  if (auto started = session.start(); !started) return started.failure();
  while (session.step()) session.wait();
  // What the player made is written first: a delivery that hangs, and a window then killed or
  // hung up on, would otherwise take the recording with it.
  Result<void> recorded = ok();
  if (!options.recordFile.empty())
    recorded = writeOutputFile(options.recordFile, recordingHeader(session, options) + session.recorded().text());
  // Once the game is over, outside its frames.
  deliverAttribution(session.host());
  // A failed write is reported only here, so that it does not keep the attribution from being
  // delivered.
  if (!recorded) return recorded.failure();
  WindowPlay played;
  played.unloadedScene = session.unloadedScene();
  return played;
}

Result<void> renderShot(const TypeRegistry& types, const ShotOptions& options) {
  HostCore host(types, options.host);
  if (!options.inputFile.empty()) {
    auto script = InputScript::load(options.inputFile);
    if (!script) return script.failure();
    // The script goes in before the scene loads and the first frame runs, so that no input comes
    // late.
    host.script() = std::move(*script);
  }
  if (auto loaded = loadSceneOrSayWhy(host, options.scene); !loaded) return loaded;
  host.run(options.frames);
  const int width = options.host.screenWidth, height = options.host.screenHeight;
  // The GL context must exist before the renderer is set up, and as the earlier local it also
  // outlives it.
  auto context = OffscreenContext::create(width, height);
  if (!context) return context.failure();
  GlRenderer renderer;
  if (auto ready = renderer.init(host.engine().log()); !ready) return ready;
  renderer.draw(host.engine(), width, height, width, height);
  return writePng(options.outFile, width, height, (*context)->readPixels());
}

}  // namespace runner
