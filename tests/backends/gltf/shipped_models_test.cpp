// The project's own models: what the stage relies on them holding, and that the script writes
// them byte for byte as shipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include "backends/gltf/gltf_reader.hpp"
#include "engine/assets.hpp"
#include "engine/model.hpp"
#include "support/temp_folder.hpp"

namespace runner::test {
namespace {

// The reference outlives the local result, so it relies on the store keeping the loaded model.
// Callers hold the store in a local for as long as they use it.
const Model& shipped(AssetStore& store, const std::string& path) {
  auto model = store.model(path);
  // ASSERT macros need a function returning void, so a failed load throws, which GoogleTest
  // reports as a failure of the running test with this message.
  if (!model) throw std::runtime_error(model.message());
  return **model;
}

AssetStore shippedStore() {
  AssetStore store(RUNNER_SOURCE_DIR "/assets");
  // Set before the store is handed out, so the first model asked of it already has a reader.
  store.setModelReader(&gltf::readModel);
  return store;
}

TEST(ShippedModels, TheCharacterIsSkinnedWithAClipPerPose) {
  AssetStore store = shippedStore();
  const Model& m = shipped(store, "models/character.glb");
  ASSERT_EQ(m.skins.size(), 1u);
  EXPECT_EQ(m.skins[0].joints.size(), 14u);
  // Holds the model to the engine's limit as well as to its exact count, so lowering the limit
  // below 14 fails here.
  EXPECT_LE(m.skins[0].joints.size(), kMaxSkinJoints);
  std::set<std::string> clips;
  for (const ModelClip& c : m.clips) {
    clips.insert(c.name);
    EXPECT_GT(c.duration, 0.0f) << c.name;
  }
  // Compared as sets: order is free and a repeated name counts once, but a missing, renamed or
  // additional clip fails.
  EXPECT_EQ(clips, (std::set<std::string>{"Idle", "Run", "Air", "Drop", "Land", "Climb", "Miss", "Goal"}));
  ASSERT_EQ(m.meshes.size(), 1u);
  for (const ModelPrimitive& p : m.meshes[0].primitives) {
    EXPECT_TRUE(p.skinned());
    // Looks at the first joint index of each vertex; 14 is the joint count asserted above.
    for (const auto& j : p.joints) EXPECT_LT(j[0], 14u);
  }
  // It stands in the figure's 1 x 2 x 1 box, feet at the bottom.
  EXPECT_NEAR(m.boundsMin.y, -1.08f, 0.03f);
  EXPECT_NEAR(m.boundsMax.y, 1.15f, 0.03f);
  EXPECT_LT(m.boundsMax.x, 0.6f);
}

TEST(ShippedModels, SceneryFitsThePlacesItTakes) {
  AssetStore store = shippedStore();
  const Model& barrier = shipped(store, "models/barrier.glb");
  ASSERT_EQ(barrier.textures.size(), 1u);
  EXPECT_EQ(barrier.textures[0].width, 32);
  // Four bytes a pixel, so 1,024 bytes for 32 x 8; this also pins the height.
  EXPECT_EQ(barrier.textures[0].rgba.size(), 32u * 8u * 4u);
  EXPECT_GE(barrier.materials[0].texture, 0);
  // Inside the obstacle's trigger box: 3 x 2 x 1 standing on y = 0.
  EXPECT_GE(barrier.boundsMin.y, 0.0f);
  EXPECT_LE(barrier.boundsMax.y, 2.0f);
  // Half of the box's width of 3, taking the model as centred on x = 0.
  EXPECT_LE(barrier.boundsMax.x, 1.5f);
  const Model& mountain = shipped(store, "models/mountain.glb");
  // Written without normals: read with flat ones, a vertex per corner.
  const ModelPrimitive& rock = mountain.meshes[0].primitives[0];
  EXPECT_EQ(rock.positions.size(), rock.indices.size());
  // The largest corner may lie no farther out than that of a cube reaching 0.6 on each axis, about
  // 1.04 from the origin.
  EXPECT_LE(glm::length(mountain.boundsMax), 0.6f * std::sqrt(3.0f));
  const Model& gate = shipped(store, "models/gate.glb");
  EXPECT_NEAR(gate.boundsMax.x - gate.boundsMin.x, 20.0f, 0.1f);
}

// Binary mode keeps the bytes free of newline translation. A file that cannot be opened gives an
// empty string, which the caller has to tell apart from a match.
std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ShippedModels, TheScriptWritesThemAsShipped) {
  TempFolder out;
  const std::string command =
      "python3 " RUNNER_SOURCE_DIR "/scripts/make_models.py " + out.path().string() + " > /dev/null 2>&1";
  // Needs python3 on the path. The script's output is discarded, so the message shows the command
  // to run by hand.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const char* name : {"character.glb", "barrier.glb", "gate.glb", "mountain.glb"}) {
    const std::string made = contents(out / "models" / name);
    // Without this, two unreadable files would compare equal as empty strings.
    ASSERT_FALSE(made.empty()) << name;
    // A plain comparison inside EXPECT_TRUE keeps the binary contents out of the failure text, and
    // the loop still goes on to the remaining models.
    EXPECT_TRUE(made == contents(std::filesystem::path(RUNNER_SOURCE_DIR "/assets/models") / name))
        << name << " differs from what scripts/make_models.py writes: run it again and commit the result";
  }
}

}  // namespace
}  // namespace runner::test
