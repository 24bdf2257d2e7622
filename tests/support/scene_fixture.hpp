#pragma once
// A headless host with the engine's types and a test's own behaviours, for small JSON scenes.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/builtin_types.hpp"
#include "host/core/host.hpp"
#include "support/scene_lookup.hpp"

namespace runner::test {

class SceneFixture {
 public:
  explicit SceneFixture(HostOptions options = defaultOptions()) {
    registerEngineTypes(types);
    options_ = std::move(options);
  }
  static HostOptions defaultOptions() {
    HostOptions o;
    o.assets = RUNNER_SOURCE_DIR "/assets";
    return o;
  }
  /// The default options with the physics world off, for scenes whose behaviours need no bodies.
  static HostOptions withoutPhysics() {
    HostOptions o = defaultOptions();
    o.physics = false;
    return o;
  }
  /// Loads scene text; fails the test with the loader's messages when it does not load.
  HostCore& load(const std::string& json) {
    host_ = std::make_unique<HostCore>(types, options_);
    const auto loaded = host_->loadSceneText(json);
    std::string all;
    for (const auto& e : loaded.errors()) all += e + "\n";
    EXPECT_TRUE(loaded) << all;
    return *host_;
  }
  /// The host of the last load; a test that has loaded nothing fails here.
  HostCore& host() {
    if (!host_) throw std::logic_error("no scene loaded");
    return *host_;
  }
  Engine& engine() { return host().engine(); }
  /// The object with `id`; a missing one fails the test with its id, never a null reference.
  SceneObject& object(const std::string& id) { return objectIn(engine(), id); }
  /// The first `T` on the object with `id`; fails the test as `object` does when there is none.
  template <class T>
  T& component(const std::string& id) {
    return componentIn<T>(engine(), id);
  }

  TypeRegistry types;

 private:
  HostOptions options_;
  std::unique_ptr<HostCore> host_;
};

}  // namespace runner::test
