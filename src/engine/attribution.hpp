#pragma once
/// The install-attribution service as behaviours see it: a client per app key, told which store
/// the app came from, then asked to connect. Reached through Engine::attribution(); the host
/// decides what a connection does (see backends/attribution/).
#include <cstdint>
#include <string_view>

namespace runner {

/// The store an install came from.
enum class AppStore : std::uint8_t { GooglePlay };

/// The store's name as logs and records write it ("GooglePlay").
constexpr std::string_view appStoreName(AppStore store) {
  switch (store) {
    case AppStore::GooglePlay: return "GooglePlay";
  }
  return "unknown";
}

/// One app key's connection to the service. Owned by its service; lives as long as it does.
class AttributionClient {
 public:
  virtual ~AttributionClient() = default;
  /// The store reported with every later connect (until set again).
  virtual void setStore(AppStore store) = 0;
  /// Connects the app to the service. The game reads no result: failures stay inside the client.
  virtual void connect() = 0;
};

/// Hands out clients by app key. The key is a secret: implementations never log, trace or store
/// it in the clear.
class AttributionService {
 public:
  virtual ~AttributionService() = default;
  /// The client for `key`: the same key always gives the same client. Null when the service has
  /// none to give (the caller treats that as a missing reference).
  virtual AttributionClient* client(std::string_view key) = 0;
};

}  // namespace runner
