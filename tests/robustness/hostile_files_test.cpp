// Paths that name no regular file, files without end and scenes that would take the physics
// minutes a frame: each is refused in one line naming it, quickly, never a crash or a hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/hostile_scenes.hpp"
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

// What a template brings counts too. A template of 3,000 boxes piled in one place, which a fire
// spawner copies, is refused by `check` and at load as a scene of them would be (it used to pass,
// and twenty frames then took nearly a minute and 12 GB). Copies of a smaller pile, made every
// frame at one point, pass the check, and the physics world takes on bodies only while their
// overlapping pairs stay within its budget: the rest are refused with an error line each step,
// and the run goes on.
TEST_F(HostileFilesTest, WhatTemplatesCreateStaysWithinThePhysicsBudget) {
  const std::string big = write("BigPile.json", runner::test::spawnedPile(3000, 2.0));
  const runner::test::ProgramRun checked = run("check " + big);
  EXPECT_EQ(checked.status, 1) << checked.output;
  EXPECT_NE(checked.output.find(big + ":1: object \"pile\": more than 4096 pairs of colliders overlap in each copy of this "
                                      "template"),
            std::string::npos)
      << checked.output;

  const std::string small = write("SmallPiles.json", runner::test::spawnedPile(60, 0.0));
  EXPECT_EQ(run("check " + small).status, 0);
  const runner::test::ProgramRun simmed = run("sim --frames 8 --trace " + path("trace.jsonl") + " --scene " + small);
  EXPECT_EQ(simmed.status, 0) << simmed.output;
  const std::string trace = read(path("trace.jsonl"));
  EXPECT_EQ(lineCount(trace), 8);
  EXPECT_NE(trace.find("made since the last step refused, the first on object"), std::string::npos) << trace.substr(0, 3000);
}

// Scenery never meets scenery in the start check: thousands of copies of a template of large
// static boxes over one another (quadratic work that once took 20 s to check and as long to
// start) are checked in the time it takes to read them.
TEST_F(HostileFilesTest, CopiesOfLargeSceneryAreCheckedWithoutWeighingThemPairwise) {
  const std::string file = write("Scenery.json", runner::test::sceneryCopies(2000, 64));
  const runner::test::ProgramRun checked = run("check " + file);
  EXPECT_EQ(checked.status, 0) << checked.output;
  EXPECT_EQ(checked.output, file + ": ok\n");
}

// Counts, sizes and capacities, and the values the physics and the transforms multiply: each out
// of bounds is one located error from `check`, and the same refusal from the loader, where these
// files used to pass and then abort on memory or trace nulls.
TEST_F(HostileFilesTest, EveryBoundOfASceneIsCheckedAndHeldAtLoad) {
  struct Case {
    std::string objects;  // the scene's object list
    std::string error;    // expected after "FILE:1: "
  };
  auto with = [](const std::string& component) {
    return "{\"id\":\"a\",\"components\":[" + component + "]}";
  };
  std::string manySystems;  // eleven systems of 9,000 particles, a template's counted once more
  for (int i = 0; i < 11; ++i) manySystems += std::string(i ? "," : "") + "{\"id\":\"s" + std::to_string(i) + "\",\"template\":\"t\"}";
  std::string bursts;
  for (int i = 0; i < 33; ++i) bursts += std::string(i ? "," : "") + "{\"time\":0,\"count\":1}";
  const Case cases[] = {
      {with("{\"type\":\"ParticleSystem\",\"maxParticles\":2000000000}"),
       "object \"a\": ParticleSystem.maxParticles: must lie between 0 and 10000, got 2000000000"},
      {with("{\"type\":\"ParticleSystem\",\"bursts\":[" + bursts + "]}"),
       "object \"a\": ParticleSystem.bursts: at most 32 bursts"},
      {with("{\"type\":\"ParticleSystem\",\"bursts\":[{\"time\":0,\"count\":50000}]}"),
       "object \"a\": ParticleSystem.bursts: a burst is {\"time\": seconds (0 or more), \"count\": a whole number from 0 to 10000}"},
      {with("{\"type\":\"Rigidbody\",\"mass\":1e38}"), "object \"a\": Rigidbody.mass: must lie between 0 and 1000000, got 1e38"},
      {with("{\"type\":\"Rigidbody\",\"bounciness\":1.5}"),
       "object \"a\": Rigidbody.bounciness: must lie between 0 and 1, got 1.5"},
      {with("{\"type\":\"BoxCollider\",\"size\":[1,3e38,1]}"),
       "object \"a\": BoxCollider.size: each part must lie between 0 and 100000, got 3e38"},
      {with("{\"type\":\"SphereCollider\",\"center\":[0,0,2e6]}"),
       "object \"a\": SphereCollider.center: each part must lie between -1000000 and 1000000, got 2e6"},
      {with("{\"type\":\"Text\",\"fontSize\":100000}"), "object \"a\": Text.fontSize: must lie between 0 and 4096, got 100000"},
      {with("{\"type\":\"Camera\",\"fieldOfView\":180}"), "object \"a\": Camera.fieldOfView: must lie between 1 and 179, got 180"},
      {"{\"id\":\"a\",\"position\":[0,3e38,0]}", "object \"a\": position: each part must lie between -1000000 and 1000000, got 3e38"},
      {"{\"id\":\"a\",\"scale\":[1,1e-30,1]}",
       "object \"a\": scale: each part must lie between 0.0001 and 10000 in size (either sign), got 1e-30"},
      {"{\"id\":\"p\",\"scale\":[0.01,0.01,0.01],\"children\":[{\"id\":\"c\",\"scale\":[0.001,1,1],\"components\":["
       "{\"type\":\"Rigidbody\"},{\"type\":\"BoxCollider\"}]}]}",
       "object \"c\": scale: with its parents' scales applied, each part must lie between 0.0001 and 10000 in size (either "
       "sign), got [1e-05, 0.01, 0.01]"},
      {manySystems,
       "object \"t\": ParticleSystem.maxParticles: the file's particle systems hold more than 100000 particles in all"},
  };
  for (const Case& c : cases) {
    const std::string file = write("Bounds.json", "{\"templates\":[{\"id\":\"t\",\"components\":[{\"type\":\"ParticleSystem\","
                                                  "\"maxParticles\":9000}]}],\"objects\":[" + c.objects + "]}");
    const runner::test::ProgramRun checked = run("check " + file);
    EXPECT_EQ(checked.status, 1) << c.error << "\n" << checked.output;
    EXPECT_NE(checked.output.find(file + ":1: " + c.error), std::string::npos) << c.error << "\n" << checked.output;
    const runner::test::ProgramRun simmed = run("sim --frames 2 --trace /dev/null --scene " + file);
    EXPECT_EQ(simmed.status, 1) << c.error << "\n" << simmed.output;
    EXPECT_NE(simmed.output.find(c.error), std::string::npos) << c.error << "\n" << simmed.output;
  }
  // The review's 91-byte scene, kept in the fuzz seeds: `sim` used to abort on it (status 134).
  const std::string seed = RUNNER_SOURCE_DIR "/fuzz/corpus/scene/max_particles_past_memory.json";
  const runner::test::ProgramRun simmed = run("sim --frames 20 --trace /dev/null --scene " + seed);
  EXPECT_EQ(simmed.status, 1) << simmed.output;
  EXPECT_NE(simmed.output.find(seed + ":1: object \"a\": ParticleSystem.maxParticles: must lie between 0 and 10000"),
            std::string::npos)
      << simmed.output;
}

// A value that runs away while the game plays (here a speed that passes the largest float within
// a second) is refused where it would make the position infinite, and said once in the log; the
// trace never shows the object as nulls.
TEST_F(HostileFilesTest, APositionThatRunsAwayIsAnErrorNeverANull) {
  const std::string file =
      write("Runaway.json", "{\"objects\":[{\"id\":\"a\",\"components\":[{\"type\":\"AutoMoveAndDestroy\",\"moveSpeed\":3e38,"
                            "\"lifeTime\":100}]}]}");
  const std::string trace = (folder_ / "trace.jsonl").string();
  const runner::test::ProgramRun o = run("sim --frames 90 --watch a.position --trace " + trace + " --scene " + file);
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_NE(o.output.find("runner: 1 error line in the log"), std::string::npos) << o.output;
  const std::string lines = read(trace);
  EXPECT_EQ(lines.find("null"), std::string::npos);
  EXPECT_EQ(lineCount(lines), 90);
  const std::string error = "object \\\"a\\\": a non-finite position was refused and the object kept its own";
  EXPECT_NE(lines.find(error), std::string::npos) << lines.substr(0, 2000);
}

// The data folder's lock file is opened without following links: a link there to another file
// (or a second name of one) is refused in one line, the run goes on without the data folder,
// and the file the link names keeps what it held (it used to be cut and given a process id).
TEST_F(HostileFilesTest, ALockFileThatIsALinkLeavesItsTargetAlone) {
  const std::string victim = write("precious.txt", "kept as it is\n");
  struct Case {
    bool symbolic;
    const char* line;
  };
  const Case cases[] = {{true, "/.lock: is a link; the lock file must be a file of its own"},
                        {false, "/.lock: is linked to another name; the lock file must be a file of its own"}};
  for (const Case& c : cases) {
    const fs::path lock = folder_ / "data" / ".lock";
    fs::remove(lock);
    if (c.symbolic) fs::create_symlink(victim, lock);
    else fs::create_hard_link(victim, lock);
    const runner::test::ProgramRun o = run("sim --scene Demo --frames 2 --trace " + path("trace.jsonl"));
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_NE(o.output.find(c.line), std::string::npos) << o.output;
    EXPECT_EQ(read(victim), "kept as it is\n");
  }
}

// A trace written by a run that was killed leaves its temporary beside the trace; the next run
// that writes in that folder clears the temporaries of processes that have ended, whatever file
// they were for, and leaves those of a live process alone.
TEST_F(HostileFilesTest, TemporariesOfKilledRunsGoWithTheNextRunInTheirFolder) {
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ::waitpid(ended, nullptr, 0);
  const std::string dead = std::to_string(ended), alive = std::to_string(::getpid());
  const std::string left[] = {".trace.jsonl.tmp-" + dead + "-1000000", ".other.jsonl.tmp-" + dead + "-1000003",
                              ".store.txt.tmp-" + dead + "-7"};
  for (const std::string& name : left) write(name, "half a trace");
  const std::string live = ".trace.jsonl.tmp-" + alive + "-1000001";
  write(live, "being written");
  const runner::test::ProgramRun o = run("sim --scene Demo --frames 2 --trace " + path("trace.jsonl"));
  EXPECT_EQ(o.status, 0) << o.output;
  for (const std::string& name : left) EXPECT_FALSE(fs::exists(folder_ / name)) << name;
  EXPECT_TRUE(fs::exists(folder_ / live));
  EXPECT_EQ(lineCount(read(path("trace.jsonl"))), 2);
}

}  // namespace
