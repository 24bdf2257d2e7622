#include "host/web/web_game.hpp"

#include "backends/gl/gl_renderer.hpp"
#include "engine/app_control.hpp"
#include "engine/check.hpp"
#include "engine/reflect.hpp"
#include "host/core/sound_relay.hpp"
#include "host/core/trace.hpp"
#include "host/web/web_page.hpp"

namespace runner {
namespace {

WatchPath watch(const char* text) {
  auto w = WatchPath::parse(text);
  RUNNER_CHECK(w.ok(), "the page's own watches are well formed");
  return *w;
}

/// Tells the page of each scene load: a moment between runs, when a new build may take over.
class SceneLoads final : public EngineObserver {
 public:
  void sceneLoaded(const SceneBlueprint&) override { runner_web_between_runs(); }
};

}  // namespace

WebGame::WebGame(const TypeRegistry& types, WebPlatform& platform, HostOptions options)
    : platform_(&platform), host_(types, std::move(options)), loop_(host_),
      renderer_(std::make_unique<GlRenderer>()), sound_(std::make_unique<SoundRelay<Platform>>(*platform_)) {
  host_.engine().addObserver(sound_.get());
  sceneLoads_ = std::make_unique<SceneLoads>();
  host_.engine().addObserver(sceneLoads_.get());
  platform_->setVisibilityListener(&WebGame::visibilityChanged, this);
  loop_.setSoundListener([this](bool on) { platform_->setSoundOn(on); });
}

WebGame::~WebGame() {
  platform_->setVisibilityListener(nullptr, nullptr);
  host_.engine().removeObserver(sceneLoads_.get());
  host_.engine().removeObserver(sound_.get());
}

Result<void> WebGame::start(const std::string& scene) {
  if (auto ready = renderer_->init(host_.engine().log()); !ready) return ready;
  if (const SampleChoice sampling = platform_->sampling(); !sampling.note.empty())
    host_.engine().log().info(sampling.note);
  platform_->setSoundOn(soundSettingOn(host_.engine().store()));
  return loadSceneOrSayWhy(host_, scene);
}

void WebGame::animationFrame(double now) {
  PlatformInput& input = loop_.input();
  input.redraw = draws_ == 0;
  platform_->pollEvents(input);
  const int ran = loop_.advance(now);
  if (ran == 0 && !input.redraw) return;
  int width = 0, height = 0;
  platform_->drawableSize(width, height);
  renderer_->draw(host_.engine(), width, height, input.screenWidth, input.screenHeight);
  platform_->present();
  runner_web_frame_drawn();
  // The first draw builds the GPU's copies of the scene and can take many frames' time; the
  // game's clock starts once it is shown.
  if (draws_++ == 0) loop_.restartClock(platform_->now());
}

void WebGame::visibilityChanged(bool hidden, void* self) {
  auto& game = *static_cast<WebGame*>(self);
  // A hidden page gets no animation frames and may never run again (a phone reclaims it): the
  // pause reaches the game at once, and no frame runs until the page is shown.
  if (hidden) {
    game.platform_->pollEvents(game.loop_.input());
    game.loop_.advance(game.platform_->now());
  }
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
  out += ",\"screen\":[" + std::to_string(in.screenWidth()) + "," + std::to_string(in.screenHeight()) + "]";
  out += std::string(",\"paused\":") + (loop_.appPaused() ? "true" : "false");
  out += std::string(",\"sound\":") + (soundSettingOn(engine.store()) ? "true" : "false");
  out += ",\"deltaTime\":";
  appendFloat(out, engine.time().deltaTime);
  int width = 0, height = 0;
  platform_->drawableSize(width, height);
  out += ",\"drawScale\":" + std::to_string(platform_->drawScale());
  out += ",\"buffer\":[" + std::to_string(width) + "," + std::to_string(height) + "]}";
  return out;
}

}  // namespace runner
