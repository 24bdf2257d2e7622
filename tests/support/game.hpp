#pragma once
// The game's whole type registry and the shipped assets, for tests that play the real scenes.
#include "app/game_types.hpp"
#include "host/core/host.hpp"

namespace runner::test {

/// Every type a shipped scene may name, registered once.
inline TypeRegistry& gameTypes() {
  static TypeRegistry types = [] {
    TypeRegistry t;
    registerAllTypes(t);
    return t;
  }();
  return types;
}

/// Host options on the shipped assets with no data folder: the store stays in memory and the
/// source tree is never written.
inline HostOptions shippedAssets() {
  HostOptions o;
  o.assets = RUNNER_SOURCE_DIR "/assets";
  return o;
}

}  // namespace runner::test
