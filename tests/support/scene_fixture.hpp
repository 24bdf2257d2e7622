#pragma once
// A headless host with the engine's types and a test's own behaviours, for small JSON scenes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/headless/host.hpp"
#include "engine/builtin_types.hpp"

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
  /// Loads scene text; fails the test with the loader's messages when it does not load.
  HeadlessHost& load(const std::string& json) {
    host_ = std::make_unique<HeadlessHost>(types, options_);
    std::vector<std::string> errors;
    const bool ok = host_->loadSceneText(json, errors);
    std::string all;
    for (const auto& e : errors) all += e + "\n";
    EXPECT_TRUE(ok) << all;
    return *host_;
  }
  HeadlessHost& host() { return *host_; }
  Engine& engine() { return host_->engine(); }
  SceneObject& object(const std::string& id) {
    SceneObject* o = host_->engine().findObject(id);
    EXPECT_NE(o, nullptr) << id;
    return *o;
  }
  template <class T>
  T& component(const std::string& id) {
    T* c = object(id).getComponent<T>();
    EXPECT_NE(c, nullptr) << id;
    return *c;
  }

  TypeRegistry types;

 private:
  HostOptions options_;
  std::unique_ptr<HeadlessHost> host_;
};

}  // namespace runner::test
