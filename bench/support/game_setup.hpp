#pragma once
// What every benchmark that plays the game needs: the game's whole type registry and the
// shipped assets folder.
#include <cstdlib>
#include <filesystem>

#include "app/game_types.hpp"
#include "engine/reflect.hpp"

namespace runner::bench {

/// Every type a shipped scene may name, registered once.
inline TypeRegistry& types() {
  static TypeRegistry t = [] {
    TypeRegistry r;
    registerAllTypes(r);
    return r;
  }();
  return t;
}

/// $RUNNER_ASSETS, else the source tree's assets folder.
inline std::filesystem::path assetsFolder() {
  if (const char* env = std::getenv("RUNNER_ASSETS")) return env;
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "assets";
}

}  // namespace runner::bench
