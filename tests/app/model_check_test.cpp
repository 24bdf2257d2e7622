// `runner check` on scenes that name models: what it says about the models and the names a scene
// gives into them (meshes, clips, the parameters of the animation table), each line located to
// the scene's file, line and field.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/case_name.hpp"
#include "support/gltf_files.hpp"
#include "support/program.hpp"
#include "support/temp_folder.hpp"

namespace runner::test {
namespace {

namespace fs = std::filesystem;

// An assets folder of its own: the shipped character, a triangle, a file that is no model and a
// character whose skin has one joint too many.
class ModelScene : public ::testing::Test {
 protected:
  // Runs before each test, so each one gets a fresh folder with all four model files. The two
  // folders must exist first, because neither the copy nor an output stream creates missing
  // parents.
  void SetUp() override {
    fs::create_directories(folder_ / "scenes");
    fs::create_directories(folder_ / "models");
    fs::copy_file(RUNNER_SOURCE_DIR "/assets/models/character.glb", folder_ / "models/character.glb");
    writeBytes("models/triangle.glb", triangle().glb());
    // Eight bytes: the magic and version 2 as a little-endian word. A .glb header has twelve, so
    // the file ends before the total length field.
    writeBytes("models/broken.glb", {'g', 'l', 'T', 'F', 2, 0, 0, 0});
    // Node 0 carries the mesh and the skin, so the joints start at node 1 and a joint's number is
    // also its node index.
    std::string nodes = R"({"name":"N","mesh":0,"skin":0})", joints;
    // Runs to 65, one past the 64 joints the program accepts. The list ends as J1 to J65 with the
    // indices "1,2,...,65".
    for (int i = 1; i <= 65; ++i) {
      nodes += R"(,{"name":"J)" + std::to_string(i) + "\"}";
      // Only the first index goes without a comma. The node list needs no such test, since N
      // already stands before J1.
      joints += (i > 1 ? "," : "") + std::to_string(i);
    }
    // The node text now refers to skin 0, so the second edit has to supply a skins array. It ends
    // by repeating the "asset" key it matched, which keeps that key in the JSON.
    writeBytes("models/many_joints.glb",
               triangle()
                   .with(R"("nodes":[{"name":"N","mesh":0}])", "\"nodes\":[" + nodes + "]")
                   .with(R"("asset":)", "\"skins\":[{\"name\":\"Big\",\"joints\":[" + joints + "]}],\"asset\":")
                   .glb());
  }
  // The stream is a temporary, so the file is flushed and closed when the statement ends, before
  // the program is run on it. Binary mode keeps the bytes as given.
  void writeBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(folder_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
  }
  fs::path writeScene(const std::string& name, const std::string& text) { return temp_.write("scenes/" + name, text); }
  // Names this test's folder as the assets, so a path such as models/broken.glb is found here and
  // not among the shipped assets.
  ProgramRun check(const fs::path& scene) {
    return runProgram("--assets " + folder_.string() + " check " + scene.string());
  }

  // Must stay declared before folder_, which is a reference obtained from it: members are
  // initialised in order of declaration.
  const TempFolder temp_;
  const fs::path& folder_ = temp_.path();
};

// The character's object, as a stage would write it; `renderer` and `states` vary by case.
std::string characterScene(const std::string& renderer, const std::string& states) {
  return R"({
  "objects": [
    { "id": "stage", "components": [ { "type": "GameManager" } ] },
    { "id": "player", "tag": "Player",
      "components": [
        )" + renderer + R"(,
        { "type": "Animator",
          "parameters": [ { "name": "Start", "type": "bool" }, { "name": "Goal", "type": "bool" },
                          { "name": "run", "type": "float" }, { "name": "Speed", "type": "float" } ],
          "states": [
            )" + states + R"(
          ] },
        { "type": "PlayerScript", "gameManager": "stage", "hpSlider": "hp", "DamageImg": "flash" }
      ] },
    { "id": "hud", "components": [ { "type": "Canvas" } ], "children": [
        { "id": "hp", "components": [ { "type": "RectTransform" }, { "type": "Slider" } ] },
        { "id": "flash", "components": [ { "type": "RectTransform" }, { "type": "Image" } ] } ] }
  ]
}
)";
}

// The conditions and the blend use Goal, Start and run, which PlayerScript sets, and the clips are
// all in the character file.
TEST_F(ModelScene, ACharacterWithItsTableChecksClean) {
  const fs::path scene = writeScene("Good.json", characterScene(
      R"({ "type": "Renderer", "model": "models/character.glb", "modelMesh": "Body" })",
      R"({ "name": "goal", "when": { "Goal": true }, "clip": "Goal", "fade": 0.3 },
            { "name": "run", "when": { "Start": true }, "clips": [ { "clip": "Idle", "at": 0 }, { "clip": "Run", "at": 0.5 } ],
              "blendBy": "run", "speedBy": "run" },
            { "name": "idle", "clip": "Idle" })"));
  const ProgramRun run = check(scene);
  EXPECT_EQ(run.status, 0) << run.output;
  // Compares the whole output, so an extra message fails the test even when the status is 0.
  EXPECT_EQ(run.output, scene.string() + ": ok\n");
}

struct CheckCase {
  const char* name;
  std::string renderer;
  std::string states;
  std::string says;  // after "FILE:LINE: object "player": "
  // Counted from 1 in the scene text: 6 for a fault in the renderer, 11 for one in the states.
  int line;
};

// Adds the case parameter to the fixture; the folder is built anew for each case.
class ModelCheck : public ModelScene, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(ModelCheck, SaysWhereAndWhat) {
  const CheckCase& c = GetParam();
  // The NotAModel case gives scenes/Case.json as its model, so this name must match: the scene
  // serves as the file that exists but is no model.
  const fs::path scene = writeScene("Case.json", characterScene(c.renderer, c.states));
  const ProgramRun run = check(scene);
  EXPECT_EQ(run.status, 1) << run.output;
  const std::string expected = scene.string() + ":" + std::to_string(c.line) + ": object \"player\": " + c.says;
  // A search, not a comparison, so a case may give just the start of a message: "Renderer.model: "
  // accepts whatever reason follows.
  EXPECT_NE(run.output.find(expected), std::string::npos) << "expected\n  " << expected << "\nin\n" << run.output;
}

// A valid renderer and, below, a valid state: a case swaps in one faulty part and keeps the other
// sound, so the reported fault comes from the part it changed.
const std::string kRenderer = R"({ "type": "Renderer", "model": "models/character.glb" })";
const std::string kIdle = R"({ "name": "idle", "clip": "Idle" })";

// Speed is declared in the Animator's parameters, yet two cases expect it to be reported:
// declaring a parameter is not enough, a script on the object has to set it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelCheck,
    ::testing::Values(
        CheckCase{"MissingFile", R"({ "type": "Renderer", "model": "models/nothing.glb" })", kIdle,
                  "Renderer.model: ", 6},
        CheckCase{"UnreadableFile", R"({ "type": "Renderer", "model": "models/broken.glb" })", kIdle,
                  "Renderer.model: models/broken.glb: a .glb file shorter than its header", 6},
        CheckCase{"NotAModel", R"({ "type": "Renderer", "model": "scenes/Case.json" })", kIdle,
                  "Renderer.model: ", 6},
        CheckCase{"MeshTheFileLacks", R"({ "type": "Renderer", "model": "models/character.glb", "modelMesh": "Cape" })",
                  kIdle, "Renderer.modelMesh: \"Cape\" is not a mesh of models/character.glb (its meshes: Body)", 6},
        CheckCase{"ClipTheFileLacks", kRenderer, R"({ "name": "run", "when": { "Start": true }, "clip": "Sprint" })",
                  "Animator.states: state \"run\": clip \"Sprint\" is not in models/character.glb (its clips: Idle, Run, "
                  "Air, Drop, Land, Climb, Miss, Goal)",
                  11},
        CheckCase{"ClipsWithoutAModel", R"({ "type": "Renderer", "mesh": "Capsule" })", kIdle,
                  "Animator.states: state \"idle\": names clips, and no Renderer on this object names a model", 11},
        CheckCase{"ParameterNeverSet", kRenderer, R"({ "name": "fast", "when": { "Speed": { ">": 1 } }, "clip": "Run" })",
                  "Animator.states: state \"fast\": parameter \"Speed\" is never set (PlayerScript sets Start, Clim, "
                  "FirstAirJump, isGround, AirDrop, Landing, Miss, Goal, run)",
                  11},
        CheckCase{"BlendByNeverSet", kRenderer,
                  R"({ "name": "run", "clips": [ { "clip": "Idle", "at": 0 }, { "clip": "Run", "at": 1 } ], "blendBy": "Speed" })",
                  "Animator.states: state \"run\": parameter \"Speed\" is never set", 11},
        CheckCase{"MoreJointsThanSupported", R"({ "type": "Renderer", "model": "models/many_joints.glb" })", kIdle,
                  "Renderer.model: models/many_joints.glb: skin \"Big\" has 65 joints; at most 64 are supported", 6}),
    CaseName{});

// Two faulty colliders in one scene show that the check carries on after the first problem. The
// first names a mesh but no model to find it in; the second names a model that lacks the mesh.
TEST_F(ModelScene, AMeshColliderNamesItsModelAndAMeshOfIt) {
  const fs::path scene = writeScene("Collider.json", R"({
  "objects": [
    { "id": "rock", "components": [ { "type": "MeshCollider", "mesh": "Tri" } ] },
    { "id": "tri", "components": [ { "type": "MeshCollider", "model": "models/triangle.glb", "mesh": "Rock" } ] }
  ]
}
)");
  const ProgramRun run = check(scene);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find(scene.string() + ":3: object \"rock\": MeshCollider.model: must be set"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find(scene.string() + ":4: object \"tri\": MeshCollider.mesh: \"Rock\" is not a mesh of "
                                             "models/triangle.glb (its meshes: Tri)"),
            std::string::npos)
      << run.output;
}

}  // namespace
}  // namespace runner::test
