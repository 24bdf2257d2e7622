// Paths that name no regular file, files without end and scenes that would take the physics
// minutes a frame: each is refused in one line naming it, quickly, never a crash or a hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/program.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using runner::test::runProgram;

const std::string kAssets = RUNNER_SOURCE_DIR "/assets";

class HostileFilesTest : public runner::test::TempFolderTest {
 protected:
  void SetUp() override { std::filesystem::create_directories(folder_ / "data"); }
  runner::test::ProgramRun run(const std::string& args) {
    return runner::test::runProgram("--assets " + kAssets + " --data " + (folder_ / "data").string() + " " + args);
  }
};

// An asset path in a scene, or an input path, that names a folder or a device: one line that
// names it, and a failure status (these used to abort the program).
TEST_F(HostileFilesTest, APathThatNamesNoRegularFileIsOneLineNamingIt) {
  auto sceneNaming = [&](const std::string& field, const std::string& value) {
    return write(value + ".json", "{\"scene\":\"" + value + "\",\"objects\":[{\"id\":\"a\",\"components\":[{\"type\":\"" + field +
                                 "\":\"" + value + "\"}]}]}");
  };
  struct Case {
    std::string args;
    std::string line;
  };
  const Case cases[] = {
      {"check " + sceneNaming("Renderer\",\"material", "materials"),
       kAssets + "/materials: is a folder, not a file"},
      {"check " + sceneNaming("PlayerScript\",\"landingSE", "sounds"), kAssets + "/sounds: is a folder, not a file"},
      {"check " + sceneNaming("Image\",\"sprite", "sprites"), kAssets + "/sprites: is a folder, not a file"},
      {"check " + folder_.string(), folder_.string() + ": is a folder, not a file"},
      {"check /dev/zero", "/dev/zero: not a regular file"},
      {"sim --scene Demo --frames 2 --input /tmp", "runner: /tmp: is a folder, not a file"},
      {"sim --scene Demo --frames 2 --input /dev/zero", "runner: /dev/zero: not a regular file"},
  };
  for (const Case& c : cases) {
    const runner::test::ProgramRun o = run(c.args);
    EXPECT_EQ(o.status, 1) << c.args << "\n" << o.output;
    EXPECT_NE(o.output.find(c.line), std::string::npos) << c.args << "\n" << o.output;
    EXPECT_LE(lineCount(o.output), 2) << c.args << "\n" << o.output;
  }
}

// A store or outbox file that is a link to an endless device, or a pipe with no writer: the run
// goes on with an empty store, says so in one line naming the file, and never waits or grows.
TEST_F(HostileFilesTest, AStoreOrOutboxThatIsNoRegularFileNeitherHangsNorGrows) {
  struct Case {
    const char* file;
    bool pipe;  // else a link to /dev/zero
  };
  const Case cases[] = {{"store.txt", false}, {"store.txt", true}, {"attribution_outbox.txt", false},
                        {"attribution_outbox.txt", true}};
  for (const Case& c : cases) {
    const fs::path file = folder_ / "data" / c.file;
    fs::remove(file);
    if (c.pipe) ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    else fs::create_symlink("/dev/zero", file);
    const runner::test::ProgramRun o =
        runProgram("--assets " + kAssets + " --data " + (folder_ / "data").string() +
                       " sim --scene Startup --frames 3 --trace " + (folder_ / "trace.jsonl").string(),
                   "2>&1 </dev/null");
    EXPECT_EQ(o.status, 0) << c.file << "\n" << o.output;
    EXPECT_NE(o.output.find(file.string() + ": not a regular file"), std::string::npos) << c.file << "\n" << o.output;
    fs::remove(file);
  }
}

// Thousands of boxes piled at one point pass every field check, but each physics step would
// weigh millions of overlapping pairs: the scene is refused at once, by `check` and at load. The
// same boxes spread out on a grid are a scene like any other.
TEST_F(HostileFilesTest, APileOfOverlappingBodiesIsRefusedAtLoad) {
  auto boxes = [&](const std::string& name, bool spread) {
    std::string text = "{\"scene\":\"" + name + "\",\"objects\":[";
    for (int i = 0; i < 3000; ++i) {
      const int x = spread ? (i % 60) * 2 : 0, z = spread ? (i / 60) * 2 : 0;
      text += std::string(i ? "," : "") + "{\"id\":\"b" + std::to_string(i) + "\",\"position\":[" + std::to_string(x) +
              ",0," + std::to_string(z) +
              "],\"components\":[{\"type\":\"Rigidbody\"},{\"type\":\"BoxCollider\",\"size\":[1,1,1]}]}";
    }
    return write(name + ".json", text + "]}");
  };
  const std::string piled = boxes("Piled", false);
  const runner::test::ProgramRun checked = run("check " + piled);
  EXPECT_EQ(checked.status, 1) << checked.output;
  EXPECT_NE(checked.output.find(piled + ":1: object \"b"), std::string::npos) << checked.output;
  EXPECT_NE(checked.output.find("more than 4096 pairs of colliders overlap where the scene starts"), std::string::npos)
      << checked.output;
  EXPECT_EQ(lineCount(checked.output), 1) << checked.output;

  const runner::test::ProgramRun simmed = run("sim --frames 20 --scene " + piled);
  EXPECT_EQ(simmed.status, 1) << simmed.output;
  EXPECT_NE(simmed.output.find("pairs of colliders overlap"), std::string::npos) << simmed.output;

  const std::string spread = boxes("Spread", true);
  const runner::test::ProgramRun fine = run("check " + spread);
  EXPECT_EQ(fine.status, 0) << fine.output;
}

}  // namespace
