// `play --live` with models: the scene is loaded again when a model it names changes on disk, and
// a broken export leaves it running as it was, with the reason.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/rendering.hpp"
#include "host/core/host.hpp"
#include "host/core/live_scene.hpp"
#include "support/game.hpp"
#include "support/gltf_files.hpp"
#include "support/scene_lookup.hpp"
#include "support/temp_folder.hpp"

namespace runner::test {
namespace {

namespace fs = std::filesystem;

void writeBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

TEST(LiveModels, TheSceneLoadsAgainWhenAModelItNamesChanges) {
  const TempFolder temp;
  const fs::path& folder = temp.path();
  fs::create_directories(folder / "models");
  writeBytes(folder / "models/triangle.glb", triangle().glb());
  temp.write("scenes/Live.json", R"({
  "objects": [
    { "id": "thing", "components": [ { "type": "Renderer", "model": "models/triangle.glb" } ] }
  ]
}
)");
  HostOptions options;
  options.assets = folder;
  HostCore host(gameTypes(), options);
  ASSERT_TRUE(host.loadScene("Live"));
  LiveScene live(host, 0.25);
  EXPECT_EQ(live.poll(0.0), LiveScene::Outcome::Unchanged);
  auto bounds = [&] { return componentIn<Renderer>(host.engine(), "thing").model()->boundsMax; };
  EXPECT_EQ(bounds(), Vec3(1, 1, 0));

  // The artist exports again: a bigger triangle.
  GltfText bigger = triangle();
  const float two = 2.0f;
  std::memcpy(bigger.bin.data() + 12, &two, 4);
  const fs::path file = folder / "models/triangle.glb";
  const auto before = fs::last_write_time(file);
  writeBytes(file, bigger.glb());
  fs::last_write_time(file, before + std::chrono::seconds(1));
  EXPECT_EQ(live.poll(1.0), LiveScene::Outcome::Reloaded);
  EXPECT_EQ(bounds(), Vec3(2, 1, 0));

  // A broken export leaves the scene running as it was, and says why.
  EXPECT_EQ(live.poll(1.5), LiveScene::Outcome::Unchanged);  // watching the reloaded scene's files
  writeBytes(file, {'g', 'l', 'T', 'F'});
  fs::last_write_time(file, before + std::chrono::seconds(2));
  EXPECT_EQ(live.poll(2.0), LiveScene::Outcome::Refused);
  ASSERT_FALSE(live.errors().empty());
  EXPECT_NE(live.errors()[0].find("Live.json:3: object \"thing\": Renderer.model: models/triangle.glb"), std::string::npos)
      << live.errors()[0];
  EXPECT_EQ(bounds(), Vec3(2, 1, 0));
}

}  // namespace
}  // namespace runner::test
