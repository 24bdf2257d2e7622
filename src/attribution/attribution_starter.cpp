#include "attribution/attribution_starter.hpp"

#include "engine/data/json.hpp"
#include "engine/engine.hpp"
#include "engine/log.hpp"
#include "engine/ref.hpp"

namespace runner {

namespace {
constexpr AppStore kStore = AppStore::GooglePlay;
constexpr std::string_view kConnectedLine =
    "Attribution: connect requested from the install-attribution service (store GooglePlay)";
static_assert(appStoreName(kStore) == "GooglePlay");
}  // namespace

Result<std::string> AttributionStarter::SecretText::read(const data::Node& json) {
  if (json.kind != data::NodeKind::String) return fail("expected a string (the app's attribution key)");
  // The message never shows the key itself.
  for (const char c : json.text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return fail("the key holds a control character");
  return json.text;
}

void AttributionStarter::ConnectAttribution() {
  AttributionService* service = engine().attribution();
  AttributionClient* client = service != nullptr ? service->client(attributionKey) : nullptr;
  // No client is a missing reference: the engine logs it and nothing further happens.
  if (client == nullptr) throw MissingReferenceError("attribution client");
  client->setStore(kStore);
  client->connect();
  // Names the store only: the key must never reach a log line.
  log().info(kConnectedLine);
  ChangeGameScene();
}

void AttributionStarter::ChangeGameScene() { engine().requestSceneLoad("Proposal3"); }

void AttributionStarter::onStart() { ConnectAttribution(); }

void AttributionStarter::onAppPause(bool paused) {
  if (!paused) ConnectAttribution();
}

}  // namespace runner
