// The asset store's models: the files a model names are read from beside it, inside the assets
// folder, and named for live reload; a model is a glTF file read by the reader a program installs.
#include <gtest/gtest.h>

#include "backends/gltf/gltf_reader.hpp"
#include "engine/assets.hpp"
#include "support/gltf_files.hpp"
#include "support/temp_folder.hpp"

namespace runner::test {
namespace {

// A .gltf whose buffer is a file beside it.
void writeSplitModel(const TempFolder& folder, const std::string& uri) {
  const GltfText t = triangle().with(R"("buffers":[{"byteLength":44}])",
                                     "\"buffers\":[{\"byteLength\":44,\"uri\":\"" + uri + "\"}]");
  folder.write("models/split.gltf", t.json);
  const std::string bin(t.bin.begin(), t.bin.end());
  folder.write("models/parts/tri.bin", bin);
  folder.write("secret.bin", bin);
}

TEST(ModelFiles, ABufferBesideTheModelIsReadAndNamedForLiveReload) {
  TempFolder folder;
  writeSplitModel(folder, "parts/tri.bin");
  AssetStore store(folder.path());
  store.setModelReader(&gltf::readModel);
  auto model = store.model("models/split.gltf");
  ASSERT_TRUE(model) << model.message();
  EXPECT_EQ((*model)->besideFiles, std::vector<std::string>{"models/parts/tri.bin"});
  EXPECT_EQ((*model)->meshes[0].primitives[0].indices.size(), 3u);
}

TEST(ModelFiles, ABufferOutsideTheAssetsFolderIsRefused) {
  for (const std::string uri : {"../secret.bin", "../../secret.bin", "/etc/passwd", "parts/missing.bin"}) {
    TempFolder folder;
    writeSplitModel(folder, uri);
    AssetStore store(folder.path());
    store.setModelReader(&gltf::readModel);
    auto model = store.model("models/split.gltf");
    ASSERT_FALSE(model) << uri;
    EXPECT_NE(model.message().find("split.gltf"), std::string::npos) << model.message();
  }
}

TEST(ModelFiles, AModelIsAGltfFileReadByTheInstalledReader) {
  AssetStore store(RUNNER_SOURCE_DIR "/assets");
  auto without = store.model("models/character.glb");
  ASSERT_FALSE(without);
  EXPECT_NE(without.message().find("no model reader"), std::string::npos);
  store.setModelReader(&gltf::readModel);
  auto notGltf = store.model("materials/ground.json");
  ASSERT_FALSE(notGltf);
  EXPECT_NE(notGltf.message().find(".glb or .gltf"), std::string::npos);
  auto missing = store.model("models/none.glb");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.message().find("none.glb"), std::string::npos);
}

}  // namespace
}  // namespace runner::test
