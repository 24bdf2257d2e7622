// The shipped scenes: each one loads without a problem and plays in the headless host without
// an error in the log, and the scene changes they are built for reach the scenes they name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/game_types.hpp"
#include "backends/headless/host.hpp"
#include "engine/log.hpp"
#include "engine/reflect.hpp"
#include "engine/scene/loader.hpp"

namespace runner::test {
namespace {

namespace fs = std::filesystem;

const fs::path kAssets = RUNNER_SOURCE_DIR "/assets";

std::vector<std::string> shippedScenes() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kAssets / "scenes"))
    if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());  // a stable test order, whatever the directory's
  return names;
}

TypeRegistry& gameTypes() {
  static TypeRegistry types = [] {
    TypeRegistry t;
    registerAllTypes(t);
    return t;
  }();
  return types;
}

HostOptions hostOptions() {
  HostOptions o;
  o.assets = kAssets;
  return o;  // no data folder: the store stays in memory, the tree is never written
}

std::string errorLines(const MemoryLogSink& log) {
  std::string all;
  for (const LogLine& line : log.lines)
    if (line.level == LogLevel::Error) all += "frame " + std::to_string(line.frame) + ": " + line.text + "\n";
  return all;
}

class ShippedScene : public ::testing::TestWithParam<std::string> {};

TEST_P(ShippedScene, PassesTheLoader) {
  SceneLoader loader(gameTypes(), kAssets);
  const SceneLoadResult result = loader.loadFile(loader.fileOf(GetParam()));
  std::string all;
  for (const std::string& e : result.errors) all += e + "\n";
  EXPECT_TRUE(result.errors.empty()) << all;
}

TEST_P(ShippedScene, PlaysThreeHundredFramesWithoutAnError) {
  HeadlessHost host(gameTypes(), hostOptions());
  std::vector<std::string> errors;
  ASSERT_TRUE(host.loadScene(GetParam(), errors)) << (errors.empty() ? "" : errors.front());
  host.run(300);
  EXPECT_EQ(host.logLines().count(LogLevel::Error), 0) << errorLines(host.logLines());
}

INSTANTIATE_TEST_SUITE_P(Assets, ShippedScene, ::testing::ValuesIn(shippedScenes()),
                         [](const ::testing::TestParamInfo<std::string>& scene) { return scene.param; });

// The app opens on the start-up scene, which must hand over to the stage.
TEST(SceneChanges, StartupOpensTheStage) {
  HeadlessHost host(gameTypes(), hostOptions());
  std::vector<std::string> errors;
  ASSERT_TRUE(host.loadScene("Startup", errors));
  host.run(3);
  EXPECT_EQ(host.engine().activeSceneName(), "Proposal3");
  EXPECT_EQ(host.logLines().count(LogLevel::Error), 0) << errorLines(host.logLines());
}

}  // namespace
}  // namespace runner::test
