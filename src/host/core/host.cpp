#include "host/core/host.hpp"

#include "backends/attribution/outbox_attribution.hpp"
#include "backends/bullet/bullet_physics.hpp"
#include "engine/store/key_value_store.hpp"
#include "host/core/data_folder.hpp"
#ifndef __EMSCRIPTEN__
#include "backends/attribution/http_transport.hpp"
#endif

namespace runner {

namespace {

// A scene's attribution endpoint is judged at load as the delivery will judge it (the page has
// no HTTP transport of its own and delivers from the page's side).
void judgeEndpoints(SceneLoader& loader) {
#ifndef __EMSCRIPTEN__
  loader.checkEndpointsWith(&HttpTransport::checkEndpoint);
#else
  (void)loader;
#endif
}

}  // namespace

HostCore::HostCore(const TypeRegistry& types, HostOptions options)
    : options_(std::move(options)), loader_(std::make_unique<SceneLoader>(types, options_.assets)) {
  judgeEndpoints(*loader_);
  if (options_.physics) physics_ = makeBulletPhysics();
  store_ = std::make_unique<KeyValueStore>();
  engine_ = std::make_unique<Engine>(types);
  engine_->log().addSink(&memoryLog_);
  if (!options_.dataFolder.empty()) {
    if (auto usable = ensureFolder(options_.dataFolder); !usable) {
      engine_->log().warning(usable.message());
    } else if (auto opened = store_->open(options_.dataFolder / "store.txt"); !opened) {
      engine_->log().warning(opened.message());
    }
  }
  engine_->setPhysics(physics_.get());
  engine_->setSceneSource(loader_.get());
  engine_->setStore(store_.get());
  // The outbox sits beside the store; with no data folder it is kept in memory.
  attribution_ = std::make_unique<OutboxAttributionService>(options_.dataFolder, engine_->time(),
                                                             engine_->log());
  engine_->setAttribution(attribution_.get());
  if (!options_.attributionEndpoint.empty()) attribution_->expectDelivery(true);
}

HostCore::~HostCore() {
  // The engine ends before anything it writes to or calls: its scene's last steps may still log
  // (into memoryLog_, a sink of its log) and reach the physics, the store and the outbox. Said here
  // rather than left to the members' order, which a new member could break.
  engine_.reset();
}

void HostCore::rememberFirst(const SceneBlueprint& scene) {
  if (loadedAScene_) return;
  loadedAScene_ = true;
  attributionEndpoint_ = scene.settings.attributionEndpoint;
  // Now it is known whether anything will deliver the outbox, and so whether it may be trimmed.
  attribution_->expectDelivery(!attributionEndpoint().empty());
}

Result<void> HostCore::start(Result<std::shared_ptr<SceneBlueprint>> scene) {
  if (!scene) return scene.failure();
  rememberFirst(**scene);
  engine_->loadSceneNow(std::move(*scene));
  return ok();
}

Result<void> HostCore::loadScene(const std::string& nameOrFile) {
  const bool isPath = nameOrFile.find('/') != std::string::npos ||
                      (nameOrFile.size() > 5 && nameOrFile.ends_with(".json"));
  return start(isPath ? loader_->loadFile(nameOrFile) : loader_->loadNamed(nameOrFile));
}

Result<void> HostCore::reloadActiveScene() {
  const SceneBlueprint* active = engine_->activeScene();
  if (active == nullptr) return fail("no scene is running");
  auto fresh = std::make_unique<SceneLoader>(loader_->types(), options_.assets);
  fresh->checkEndpointsWith(loader_->endpointCheck());
  auto scene = fresh->loadFile(active->file);
  if (!scene) return scene.failure();
  engine_->loadSceneNow(std::move(*scene));
  engine_->setSceneSource(fresh.get());
  retiredLoaders_.push_back(std::move(loader_));
  loader_ = std::move(fresh);
  return ok();
}

Result<void> HostCore::loadSceneText(const std::string& text, const std::string& displayName) {
  return start(loader_->loadText(text, displayName));
}

FrameInput HostCore::frameInput() const {
  FrameInput in;
  in.deltaTime = options_.frameTime;
  in.fixedRate = true;
  in.screenWidth = options_.screenWidth;
  in.screenHeight = options_.screenHeight;
  return in;
}

std::int64_t HostCore::runFrame(const FrameInput& input) {
  const std::int64_t frame = engine_->time().frameCount + 1;
  engine_->runFrame(input);
  if (afterFrame_) afterFrame_();
  return frame;
}

std::int64_t HostCore::runFrame() {
  FrameInput in = frameInput();
  FrameSource& source = source_ != nullptr ? *source_ : script_;
  source.fill(engine_->time().frameCount + 1, in);
  return runFrame(in);
}

void HostCore::queue(ScriptEvent::Kind kind, Vec2 position, bool hasPosition) {
  script_.add({engine_->time().frameCount + 1, kind, position, hasPosition});
}

void HostCore::run(std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) runFrame();
}

Result<void> loadSceneOrSayWhy(HostCore& host, const std::string& scene) {
  Result<void> loaded = host.loadScene(scene);
  if (loaded) return ok();
  std::vector<std::string> errors = loaded.errors();
  errors.insert(errors.begin(), "scene \"" + scene + "\" could not be loaded");
  return failAll(std::move(errors));
}

}  // namespace runner
