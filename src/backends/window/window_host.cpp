/*
 * Drives a headless engine host from a real window, or runs it without one and saves a single
 * picture. In a window session each step polls the platform into a shared input record, runs one
 * engine frame that reads it, records it if asked, then draws and presents. start must succeed
 * before the first step, since it readies the renderer and loads the scene. The picture path runs
 * all its frames first and creates a drawing context only afterwards.
 */
#include "backends/window/window_host.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "backends/window/gl_renderer.hpp"
#include "backends/window/offscreen.hpp"
#include "backends/window/platform.hpp"
#include "engine/audio.hpp"
#include "engine/object.hpp"
#include "engine/store/output_file.hpp"

namespace runner {
namespace {

/// Sends the sounds the engine reports to the platform's mixer.
class SoundOut final : public EngineObserver {
 public:
  explicit SoundOut(Platform& platform) : platform_(platform) {}
  void soundPlayed(const SceneObject& source, const AudioClip& clip) override {
    const AudioSource* audio = source.getComponent<AudioSource>();
    // A sound whose source object has no AudioSource plays at volume 1.
    platform_.playSound(clip, audio != nullptr ? audio->volume() : 1.0f);
  }

 private:
  Platform& platform_;
};


bool loadFirstScene(HeadlessHost& host, const PlayOptions& options, std::string& error) {
  std::string scene = options.scene;
  if (scene.empty())
    scene = std::filesystem::exists(options.host.assets / "scenes" / "Startup.json") ? "Startup" : "Demo";
  std::vector<std::string> errors;
  if (host.loadScene(scene, errors)) return true;
  error = "scene \"" + scene + "\" could not be loaded";
  for (const std::string& e : errors) error += "\n" + e;
  return false;
}

}  // namespace

WindowSession::WindowSession(const TypeRegistry& types, Platform& platform, const PlayOptions& options)
    : platform_(platform), options_(options), host_(types, options.host),
      renderer_(std::make_unique<GlRenderer>()), sound_(std::make_unique<SoundOut>(platform)) {
  host_.engine().addObserver(sound_.get());
  // The host builds each frame's input; the platform's events and real frame time replace its
  // scripted ones.
  host_.setBeforeFrame([this](FrameInput& in) { in = events_; });
  if (options.log != nullptr) {
    // Lines the host logged while being constructed came before this sink was attached, so they
    // are copied over first.
    for (const LogLine& line : host_.logLines().lines) options.log->write(line);
    host_.engine().log().addSink(options.log);
  }
}

WindowSession::~WindowSession() {
  // The destructor body runs before the members are destroyed, so the host drops its pointer to
  // sound_ while both still exist.
  if (options_.log != nullptr) host_.engine().log().removeSink(options_.log);
  host_.engine().removeObserver(sound_.get());
}

bool WindowSession::start(std::string& error) {
  return renderer_->init(error) && loadFirstScene(host_, options_, error);
}

bool WindowSession::step(float frameTime) {
  // Filled before runFrame, whose before-frame hook copies it; starting from an empty record keeps
  // the last frame's input from carrying over.
  events_ = FrameInput{};
  if (!platform_.pollEvents(events_)) return false;
  // A long stall (a debugger, a dragged window) counts as a tenth of a second, not a jump.
  events_.deltaTime = std::clamp(frameTime, 0.0001f, 0.1f);
  events_.fixedRate = false;  // real time: the recording then carries each frame's time
  const std::int64_t frame = host_.runFrame();
  if (!options_.recordFile.empty()) recorded_.record(frame, events_);
  int width = 0, height = 0;
  platform_.drawableSize(width, height);
  renderer_->draw(host_.engine(), width, height, events_.screenWidth, events_.screenHeight);
  platform_.present();
  return true;
}

bool playInWindow(const TypeRegistry& types, const PlayOptions& options, std::string& error) {
  std::unique_ptr<Platform> platform = makeSdlPlatform({}, error);
  if (!platform) return false;
  WindowSession session(types, *platform, options);
  if (!session.start(error)) return false;
  double last = platform->now();
  float frameTime = 1.0f / 60.0f;
  for (;;) {
    const double frameStart = platform->now();
    if (!session.step(frameTime)) break;
    const int rate = session.host().engine().time().targetFrameRate;
    // Paced from the start of the frame, so time spent in step counts: at a target of 50, a step
    // of 5 ms leaves about 15 ms to wait. A target of zero or less means 60.
    platform->waitUntil(frameStart + 1.0 / (rate > 0 ? rate : 60));
    const double now = platform->now();
    frameTime = static_cast<float>(now - last);
    last = now;
  }
  if (!options.recordFile.empty()) {
    // The run is over by now, so false here means the recording could not be written, not that
    // play failed to start.
    if (auto problem = writeOutputFile(options.recordFile, session.recorded().text())) {
      error = *problem;
      return false;
    }
  }
  return true;
}

bool renderShot(const TypeRegistry& types, const ShotOptions& options, std::string& error) {
  HeadlessHost host(types, options.host);
  if (!options.inputFile.empty() && !InputScript::load(options.inputFile, host.script(), error)) return false;
  std::vector<std::string> errors;
  if (!host.loadScene(options.scene, errors)) {
    error = "scene \"" + options.scene + "\" could not be loaded";
    for (const std::string& e : errors) error += "\n" + e;
    return false;
  }
  host.run(options.frames);
  const int width = options.host.screenWidth, height = options.host.screenHeight;
  // Declared before the renderer, so it is destroyed after it and outlives the renderer's use of
  // it.
  std::unique_ptr<OffscreenContext> context = OffscreenContext::create(width, height, error);
  if (!context) return false;
  GlRenderer renderer;
  if (!renderer.init(error)) return false;
  renderer.draw(host.engine(), width, height, width, height);
  return writePng(options.outFile, width, height, context->readPixels(), error);
}

}  // namespace runner
