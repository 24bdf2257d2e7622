#include "backends/web/web_game.hpp"

#include "backends/headless/trace.hpp"
#include "backends/web/web_page.hpp"
#include "backends/window/gl_renderer.hpp"
#include "engine/audio.hpp"
#include "engine/object.hpp"

namespace runner {
namespace {

/// Sends the sounds the engine reports to the page's audio.
class PageSound final : public EngineObserver {
 public:
  explicit PageSound(Platform& platform) : platform_(platform) {}
  void soundPlayed(const SceneObject& source, const AudioClip& clip) override {
    const AudioSource* audio = source.getComponent<AudioSource>();
    platform_.playSound(clip, audio != nullptr ? audio->volume() : 1.0f);
  }

 private:
  Platform& platform_;
};

// Stand-in for the fixed-step pacer: one simulation frame per animation frame.
int framesDue(double /*now*/) { return 1; }

WatchPath watch(const char* text) {
  WatchPath w;
  std::string error;
  WatchPath::parse(text, w, error);
  return w;
}

}  // namespace

WebGame::WebGame(const TypeRegistry& types, std::unique_ptr<WebPlatform> platform, HostOptions options)
    : platform_(std::move(platform)), host_(types, std::move(options)),
      renderer_(std::make_unique<GlRenderer>()), sound_(std::make_unique<PageSound>(*platform_)) {
  host_.engine().addObserver(sound_.get());
  // The page's pointer and visibility events replace the host's scripted input; frame time and
  // its fixed rate stay the host's, so that a run in the page is the same run headless.
  host_.setBeforeFrame([this](FrameInput& in) {
    events_.deltaTime = in.deltaTime;
    events_.fixedRate = in.fixedRate;
    in = events_;
  });
  platform_->setVisibilityListener(&WebGame::visibilityChanged, this);
}

WebGame::~WebGame() { host_.engine().removeObserver(sound_.get()); }

bool WebGame::start(const std::string& scene, std::string& error) {
  if (!renderer_->init(error)) return false;
  std::vector<std::string> errors;
  if (host_.loadScene(scene, errors)) return true;
  error = "scene \"" + scene + "\" could not be loaded";
  for (const std::string& e : errors) error += "\n" + e;
  return false;
}

void WebGame::simulateFrame() {
  events_ = FrameInput{};
  platform_->pollEvents(events_);
  host_.runFrame();
}

void WebGame::animationFrame(double now) {
  if (!platform_->hidden()) {
    for (int due = framesDue(now); due > 0; --due) simulateFrame();
  }
  int width = 0, height = 0;
  platform_->drawableSize(width, height);
  const Input& in = host_.engine().input();
  renderer_->draw(host_.engine(), width, height, in.screenWidth(), in.screenHeight());
  platform_->present();
  runner_web_frame_drawn();
}

void WebGame::visibilityChanged(bool hidden, void* self) {
  auto& game = *static_cast<WebGame*>(self);
  // A hidden page may never run again (a phone reclaims it): the pause reaches the game at once,
  // in a frame of its own, and no frame runs until the page is shown.
  if (hidden) game.simulateFrame();
}

std::string WebGame::stateJson() {
  static const WatchPath position = watch("player.position");
  static const WatchPath speed = watch("speedText.Text.text");
  static const WatchPath health = watch("player.PlayerScript.playerHelth");
  static const WatchPath cleared = watch("stage.GameManager.stageCear");
  static const WatchPath over = watch("stage.GameManager.gameOver");
  const Engine& engine = host_.engine();
  const Input& in = engine.input();
  std::string out = "{\"frame\":" + std::to_string(engine.time().frameCount);
  out += ",\"position\":" + readWatch(engine, position);
  out += ",\"speedText\":" + readWatch(engine, speed);
  out += ",\"health\":" + readWatch(engine, health);
  out += ",\"stageCear\":" + readWatch(engine, cleared);
  out += ",\"gameOver\":" + readWatch(engine, over);
  out += ",\"screen\":[" + std::to_string(in.screenWidth()) + "," + std::to_string(in.screenHeight()) + "]}";
  return out;
}

}  // namespace runner
