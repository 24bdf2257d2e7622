// Model files from anywhere (.glb or .gltf bytes): the glTF reader returns a model or a reason,
// and a model it accepts can be posed by each of its clips, give its triangles and become the
// physics' triangle tree and hull, all inside the sanitizers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "backends/bullet/bullet_mesh.hpp"
#include "backends/gltf/gltf_reader.hpp"
#include "engine/mesh_collider.hpp"
#include "engine/model_pose.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  runner::ModelFile file;
  file.path = "models/fuzz.glb";
  file.bytes = {data, size};
  // A file the model names is refused, as one outside the assets folder would be.
  file.readBeside = [](std::string_view uri) -> runner::Result<std::vector<std::uint8_t>> {
    return runner::fail("models/fuzz.glb: no file \"" + std::string(uri) + "\" in the fuzzer");
  };
  auto model = runner::gltf::readModel(file);
  if (!model) {
    if (model.message().rfind("models/fuzz.glb: ", 0) != 0) __builtin_trap();  // a refusal names the file
    return 0;
  }
  const runner::Model& m = **model;
  runner::PoseScratch scratch;
  std::vector<runner::Mat4> joints(runner::kMaxSkinJoints);
  for (std::size_t c = 0; c < m.clips.size() && c < 8; ++c) {
    for (float t : {0.0f, 0.37f * m.clips[c].duration, m.clips[c].duration + 1.0f}) {
      const runner::Animator::ClipPlay plays[] = {{static_cast<std::int32_t>(c), t, 0.75f},
                                                  {0, 0.5f * t, 0.25f}};
      runner::poseNodes(m, plays, scratch);
      for (std::size_t s = 0; s < m.skins.size(); ++s) runner::jointMatrices(m, s, scratch.world, joints);
    }
  }
  // Every index a drawn or collided mesh holds is within its vertices.
  const runner::ModelTriangles all = runner::modelTriangles(m, "");
  for (std::uint32_t i : all.indices)
    if (i >= all.positions.size()) __builtin_trap();
  runner::MeshCollider collider;
  collider.model = &m;
  runner::bullet::MeshShapes shapes;
  (void)shapes.build(collider, runner::Vec3(1.0f, 2.0f, 0.5f), false);
  (void)shapes.build(collider, runner::Vec3(1.0f), true);
  return 0;
}
