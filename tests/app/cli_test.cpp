// What a user sees when something is wrong: one clear line naming the path, and a failure status.
#include <gtest/gtest.h>

#include "support/program.hpp"
#include "support/temp_folder.hpp"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using runner::test::runProgram;

runner::test::ProgramRun run(const std::string& args) { return runProgram(args); }

std::string assets() { return RUNNER_SOURCE_DIR "/assets"; }

TEST(Cli, ErrorsAUserSeesAreOneLineWithThePath) {
  const runner::test::TempFolder folder;
  const std::filesystem::path& tmp = folder.path();
  const std::string file = (tmp / "not-a-folder").string();
  { std::FILE* f = std::fopen(file.c_str(), "w"); std::fclose(f); }
  struct Case {
    std::string args;
    std::string line;
  };
  const Case cases[] = {
      {"--assets " + assets() + " --data " + tmp.string() + " sim --scene NoSuchScene --frames 1",
       assets() + "/scenes/NoSuchScene.json: no such scene file"},
      {"--assets /nonexistent sim --scene Demo", "runner: /nonexistent: not an assets folder (it has no scenes folder)"},
      {"--assets " + assets() + " --data " + file + " sim --scene Demo",
       "runner: " + file + ": cannot create folder"},
      {"--assets " + assets() + " --data " + tmp.string() + " sim --scene Demo --input /nonexistent/in.txt",
       "runner: /nonexistent/in.txt: cannot open for reading"},
      {"sim --scene Demo --frames -3", "--frames"},
      {"--no-such-option", "--no-such-option"},
      {"check /nonexistent/x.json", "/nonexistent/x.json: cannot open for reading"},
  };
  for (const Case& c : cases) {
    const runner::test::ProgramRun o = run(c.args);
    EXPECT_NE(o.status, 0) << c.args;
    EXPECT_NE(o.output.find(c.line), std::string::npos) << c.args << "\n" << o.output;
  }
}

TEST(Cli, SimWritesATraceLinePerFrame) {
  const runner::test::TempFolder folder;
  const std::filesystem::path& tmp = folder.path();
  const runner::test::ProgramRun o = run("--assets " + assets() + " --data " + tmp.string() +
                        " sim --scene Demo --frames 5 --watch crate.position");
  EXPECT_EQ(o.status, 0) << o.output;
  int lines = 0;
  for (char c : o.output) lines += c == '\n';
  EXPECT_EQ(lines, 5) << o.output;
  EXPECT_NE(o.output.find("{\"frame\":5,"), std::string::npos);
}

}  // namespace

namespace {

// `runner check` passes every shipped scene, naming each file "ok".
TEST(Cli, CheckPassesEveryShippedScene) {
  std::string files;
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(assets() + "/scenes")) {
    if (entry.path().extension() != ".json") continue;
    files += " " + entry.path().string();
    ++count;
  }
  ASSERT_GE(count, 3);
  const runner::test::ProgramRun o = run("--assets " + assets() + " check" + files);
  EXPECT_EQ(o.status, 0) << o.output;
  int ok = 0;
  for (auto at = o.output.find(": ok\n"); at != std::string::npos; at = o.output.find(": ok\n", at + 1)) ++ok;
  EXPECT_EQ(ok, count) << o.output;
}

}  // namespace

namespace {

// The first line of what `runner sim` printed.
std::string firstLine(const std::string& output) { return output.substr(0, output.find('\n')); }

// The trace's first line holds the load `sim` made: the scene and the objects it created (and,
// from Startup, the stage it hands over to at the end of that frame).
TEST(Cli, TheTraceOpensWithTheSceneSimLoadedAndItsObjects) {
  struct Case {
    const char* scene;
    const char* loaded;                  // the first line's sceneLoaded list
    std::vector<const char*> created;    // ids the first line lists as created
  };
  const Case cases[] = {
      {"Proposal3", "\"sceneLoaded\":[\"Proposal3\"]", {"stage", "player", "groundBundle"}},
      {"Startup", "\"sceneLoaded\":[\"Startup\",\"Proposal3\"]", {"attribution", "splashCamera", "player"}},
      {"Demo", "\"sceneLoaded\":[\"Demo\"]", {"crate"}},
  };
  for (const Case& c : cases) {
    const runner::test::ProgramRun o = run("--assets " + assets() + " sim --frames 2 --scene " + c.scene);
    ASSERT_EQ(o.status, 0) << c.scene << "\n" << o.output;
    const std::string first = firstLine(o.output);
    EXPECT_NE(first.find(c.loaded), std::string::npos) << c.scene << ": " << first.substr(0, 300);
    for (const char* id : c.created)
      EXPECT_NE(first.find(std::string("{\"id\":\"") + id + "\","), std::string::npos) << c.scene << ": no " << id;
    EXPECT_EQ(o.output.find("sceneLoaded", first.size()), std::string::npos) << c.scene << ": loaded again later";
  }
}

// A watch on an object the run makes from a template (`TEMPLATE#N`, or an object inside the
// template, `ID#N`) is taken; one that no scene object, copy or loadable scene can produce is not.
TEST(Cli, WatchesOnCopiesOfTemplatesAreTaken) {
  struct Case {
    const char* watch;
    bool taken;
  };
  const Case cases[] = {
      {"cracker#1.position", true},           {"dashAura#1.position", true},
      {"dashAuraHoop#2.position", true},      {"crackerConfetti#9.ParticleSystem.playing", true},
      {"DashAura#1.active", true},            {"fireball#3.position", true},
      {"nosuch#1.position", false},           {"cracker#.position", false},
      {"cracker#0.position", false},          {"cracker#x1.position", false},
      {"player#1.position", false},           {"dashAura#1.Camera.noSuchField", false},
  };
  for (const Case& c : cases) {
    const runner::test::ProgramRun o =
        run("--assets " + assets() + " sim --scene Proposal3 --frames 3 --watch '" + c.watch + "'");
    EXPECT_EQ(o.status, c.taken ? 0 : 1) << c.watch << "\n" << o.output.substr(0, 500);
    if (c.taken) {
      EXPECT_NE(o.output.find(std::string("\"") + c.watch + "\":"), std::string::npos) << c.watch;
    }
  }
  // The copy the player makes as it starts is traced from the first frame.
  const runner::test::ProgramRun aura =
      run("--assets " + assets() + " sim --scene Proposal3 --frames 2 --watch dashAura#1.active");
  EXPECT_NE(firstLine(aura.output).find("\"watch\":{\"dashAura#1.active\":false}"), std::string::npos)
      << aura.output.substr(0, 300);
}

// `runner --help` lists the global options and the commands and says where each command's options
// are; each command's --help lists every option the README's command list shows for it.
TEST(Cli, HelpAndTheReadmeAgree) {
  std::ifstream file(RUNNER_SOURCE_DIR "/README.md");
  std::stringstream readme;
  readme << file.rdbuf();
  const std::string text = readme.str();
  const auto from = text.find("## Commands");
  const auto to = text.find("\n## ", from + 1);
  ASSERT_NE(from, std::string::npos);
  const std::string commands = text.substr(from, to - from);

  const runner::test::ProgramRun top = run("--help");
  EXPECT_EQ(top.status, 0);
  EXPECT_NE(top.output.find("runner COMMAND --help"), std::string::npos) << top.output;
  const auto helpLine = commands.find("./runner --help");
  ASSERT_NE(helpLine, std::string::npos);
  const std::string said = commands.substr(helpLine, commands.find('\n', helpLine) - helpLine);
  EXPECT_NE(said.find("COMMAND --help"), std::string::npos) << "the README says of --help: " << said;

  // Each "./runner NAME [--option ...]" entry, continuation lines included.
  std::map<std::string, std::set<std::string>> options;
  std::string command;
  std::istringstream lines(commands);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("    ./runner ", 0) == 0) {
      const std::string rest = line.substr(13);
      command = rest[0] == '[' || rest[0] == '-' ? "" : rest.substr(0, rest.find(' '));
    } else if (line.rfind("     ", 0) != 0) {
      command.clear();
    }
    if (command.empty()) continue;
    // The options stand before the description column (32), which a line may reach on its own.
    if (line.find_first_not_of(' ') >= 32) continue;
    const bool described = line.size() > 32 && line[30] == ' ' && line[31] == ' ';
    const std::string entry = described ? line.substr(0, 32) : line;
    std::regex option("--[a-z-]+");
    for (auto it = std::sregex_iterator(entry.begin(), entry.end(), option); it != std::sregex_iterator(); ++it)
      options[command].insert(it->str());
  }
  ASSERT_GE(options.size(), 5u);
  for (const auto& [name, listed] : options) {
    EXPECT_NE(top.output.find("  " + name + " "), std::string::npos) << name << " is not in runner --help";
    const runner::test::ProgramRun own = run(name + " --help");
    EXPECT_EQ(own.status, 0) << name;
    for (const std::string& o : listed)
      EXPECT_NE(own.output.find(o), std::string::npos) << "runner " << name << " --help does not list " << o;
  }
}

}  // namespace

namespace {

// An object made from a template clears a reference the template sets by giving it as null; one
// it leaves out keeps the template's, one it names takes that: each kind of reference, as the run
// traces it.
TEST(Cli, ACopyOfATemplateClearsAReferenceGivenAsNull) {
  const runner::test::TempFolder folder;
  const std::string scene = folder.write("Copies.json", R"({
  "scene": "Copies",
  "templates": [
    { "id": "cam", "components": [ { "type": "CameraScript", "target": "a" } ] },
    { "id": "spawner", "components": [
        { "type": "SponeManagerFire", "prefabToSpawn": "cam", "spawnPoint": "a", "spawnInterval": 100 } ] },
    { "id": "dust", "components": [ { "type": "DustEffectController", "dustEffect": "a" } ] }
  ],
  "objects": [
    { "id": "a", "components": [ { "type": "ParticleSystem" } ] }, { "id": "b" },
    { "id": "camKeep", "template": "cam" },
    { "id": "camNull", "template": "cam", "components": [ { "type": "CameraScript", "target": null } ] },
    { "id": "camOther", "template": "cam", "components": [ { "type": "CameraScript", "target": "b" } ] },
    { "id": "spawnKeep", "template": "spawner" },
    { "id": "spawnNull", "template": "spawner",
      "components": [ { "type": "SponeManagerFire", "prefabToSpawn": null, "spawnPoint": null } ] },
    { "id": "dustKeep", "template": "dust" },
    { "id": "dustNull", "template": "dust", "components": [ { "type": "DustEffectController", "dustEffect": null } ] }
  ]
})").string();
  struct Case {
    const char* watch;
    const char* value;
  };
  const Case cases[] = {
      {"camKeep.CameraScript.target", "\"a\""},
      {"camNull.CameraScript.target", "null"},
      {"camOther.CameraScript.target", "\"b\""},
      {"spawnKeep.SponeManagerFire.prefabToSpawn", "\"cam\""},
      {"spawnKeep.SponeManagerFire.spawnPoint", "\"a\""},
      {"spawnNull.SponeManagerFire.prefabToSpawn", "null"},
      {"spawnNull.SponeManagerFire.spawnPoint", "null"},
      {"dustKeep.DustEffectController.dustEffect", "\"a\""},
      {"dustNull.DustEffectController.dustEffect", "null"},
  };
  std::string watches;
  for (const Case& c : cases) watches += std::string(" --watch ") + c.watch;
  const runner::test::ProgramRun o = run("--assets " + assets() + " check " + scene);
  EXPECT_EQ(o.status, 0) << o.output;
  const runner::test::ProgramRun sim = run("--assets " + assets() + " sim --frames 1 --scene " + scene + watches);
  for (const Case& c : cases)
    EXPECT_NE(sim.output.find(std::string("\"") + c.watch + "\":" + c.value), std::string::npos)
        << c.watch << " should be " << c.value << "\n" << sim.output.substr(0, 600);
}

}  // namespace
