// Scene files from anywhere: the loader returns a scene or a list of errors, and a scene it
// accepts can be built and run for a few frames.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/game_types.hpp"
#include "host/core/host.hpp"

namespace {

runner::TypeRegistry& types() {
  static runner::TypeRegistry registry = [] {
    runner::TypeRegistry r;
    runner::registerAllTypes(r);
    return r;
  }();
  return registry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Never destroyed: libFuzzer ends the process with exit(), and a host torn down then would hand
  // its sequences' frames back to the engine's frame pool, a static that may already be gone.
  static runner::HostCore& host = *new runner::HostCore(types(), [] {
    runner::HostOptions o;
    o.assets = RUNNER_FUZZ_ASSETS;
    return o;
  }());
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto scene = host.loader().loadText(text, "fuzz.json");
  if (!scene) {
    if (scene.errors().empty()) __builtin_trap();  // a rejection must say why
    return 0;
  }
  if (*scene == nullptr) __builtin_trap();  // an accepted file is a scene
  host.engine().loadSceneNow(std::move(*scene));
  host.run(3);
  return 0;
}
