// What `runner check` must refuse, each with its line, and the command-line care around it:
// watches that could never read anything, main options after the sub-command, names that are
// not UTF-8, and a run that ends with its frames rather than an outcome.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/program.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using runner::test::runProgram;

const std::string kAssets = RUNNER_SOURCE_DIR "/assets";

using CheckTest = runner::test::TempFolderTest;

// Scenes that pass every type check but could not run as written: each problem is an error with
// the file, the line and the object.
TEST_F(CheckTest, ScenesThatCouldNotRunAreRefusedWithTheirLine) {
  struct Case {
    const char* name;
    std::string objects;  // the scene's object list, one object a line after the first
    std::string error;    // expected after "FILE:"
  };
  const Case cases[] = {
      {"NoKey", "\n{\"id\":\"a\",\"components\":[{\"type\":\"AttributionStarter\"}]}",
       "2: object \"a\": AttributionStarter.attributionKey: must be set"},
      {"EmptyKey", "\n{\"id\":\"a\",\"components\":[{\"type\":\"AttributionStarter\",\"attributionKey\":\"\"}]}",
       "2: object \"a\": AttributionStarter.attributionKey: must not be empty"},
      {"TwoBodies", "\n{\"id\":\"a\",\"components\":[{\"type\":\"Rigidbody\"},{\"type\":\"Rigidbody\"}]}",
       "2: object \"a\": a second Rigidbody on one object"},
      {"NegativeMass", "\n{\"id\":\"a\",\"components\":[{\"type\":\"Rigidbody\",\"mass\":-1}]}",
       "2: object \"a\": Rigidbody.mass: must lie between 0 and 1000000, got -1"},
      {"NegativeRadius", "\n{\"id\":\"a\",\"components\":[{\"type\":\"SphereCollider\",\"radius\":-0.5}]}",
       "2: object \"a\": SphereCollider.radius: must lie between 0 and 100000, got -0.5"},
      {"NegativeHeight", "\n{\"id\":\"a\",\"components\":[{\"type\":\"CapsuleCollider\",\"height\":-2}]}",
       "2: object \"a\": CapsuleCollider.height: must lie between 0 and 100000, got -2"},
      {"NegativeSize", "\n{\"id\":\"a\",\"components\":[{\"type\":\"BoxCollider\",\"size\":[1,-1,1]}]}",
       "2: object \"a\": BoxCollider.size: each part must lie between 0 and 100000, got -1"},
      {"ZeroScale", "\n{\"id\":\"a\",\"scale\":[1,0,1]}", "2: object \"a\": scale: no part of the scale may be 0"},
  };
  for (const Case& c : cases) {
    const std::string file =
        write(std::string(c.name) + ".json", "{\"scene\":\"" + std::string(c.name) + "\",\"objects\":[" + c.objects + "]}");
    const runner::test::ProgramRun o = runProgram("--assets " + kAssets + " check " + file);
    EXPECT_EQ(o.status, 1) << c.name << "\n" << o.output;
    EXPECT_NE(o.output.find(file + ":" + c.error), std::string::npos) << c.name << "\n" << o.output;
  }
}

// A reference a behaviour reads every frame, left unset, is a warning with its line: the file
// still passes (the scene plays, logging the missing reference each frame); set, or on a
// template's copy that sets it, there is none.
TEST_F(CheckTest, AReferenceReadEveryFrameLeftUnsetIsAWarning) {
  struct Case {
    const char* name;
    std::string objects;                // one object a line after the first
    std::vector<std::string> warnings;  // expected after "FILE:"
  };
  const std::string flash = ",\n{\"id\":\"flash\",\"components\":[{\"type\":\"RectTransform\"},{\"type\":\"Image\"}]}";
  const Case cases[] = {
      {"NoDamageImage", "\n{\"id\":\"p\",\"components\":[{\"type\":\"PlayerScript\"}]}",
       {"2: object \"p\": PlayerScript.DamageImg: warning: not set", "2: object \"p\": PlayerScript.hpSlider: warning: not set",
        "2: object \"p\": PlayerScript.gameManager: warning: not set"}},
      {"NoPlayer", "\n{\"id\":\"g\",\"components\":[{\"type\":\"Renderer\"},{\"type\":\"GroundDissolveController\"}]}",
       {"2: object \"g\": GroundDissolveController.player: warning: not set"}},
      {"NoPlayerScript", "\n{\"id\":\"cam\",\"components\":[{\"type\":\"StartCameraFollow\",\"player\":\"cam\"}]}",
       {"2: object \"cam\": StartCameraFollow.PlayerScript: warning: not set"}},
      {"SetInTheScene", "\n{\"id\":\"g\",\"components\":[{\"type\":\"Renderer\"},{\"type\":\"GroundDissolveController\",\"player\":\"g\"}]}", {}},
      {"AChildLeftUnset", "\n{\"id\":\"a\",\"children\":[\n{\"id\":\"g\",\"components\":[{\"type\":\"Renderer\"},{\"type\":\"GroundDissolveController\"}]}]}",
       {"3: object \"g\": GroundDissolveController.player: warning: not set"}},
  };
  for (const Case& c : cases) {
    const std::string file =
        write(std::string(c.name) + ".json", "{\"scene\":\"" + std::string(c.name) + "\",\"objects\":[" + c.objects + flash + "]}");
    const runner::test::ProgramRun o = runProgram("--assets " + kAssets + " check " + file);
    EXPECT_EQ(o.status, 0) << c.name << "\n" << o.output;
    EXPECT_NE(o.output.find(file + ": ok"), std::string::npos) << c.name << "\n" << o.output;
    for (const std::string& w : c.warnings) EXPECT_NE(o.output.find(file + ":" + w), std::string::npos) << c.name << ": " << w << "\n" << o.output;
    int warnings = 0;
    for (auto at = o.output.find("warning:"); at != std::string::npos; at = o.output.find("warning:", at + 1)) ++warnings;
    EXPECT_EQ(warnings, static_cast<int>(c.warnings.size())) << c.name << "\n" << o.output;
  }
}

// A file whose "scene" is not its file's name could never be loaded by that name.
TEST_F(CheckTest, ASceneNamedOtherThanItsFileIsRefused) {
  const std::string file = write("Level.json", "{\n\"scene\": \"Levle\",\n\"objects\": []}");
  const runner::test::ProgramRun o = runProgram("--assets " + kAssets + " check " + file);
  EXPECT_EQ(o.status, 1) << o.output;
  EXPECT_NE(o.output.find(file + ":2: scene: the file names the scene \"Levle\""), std::string::npos) << o.output;
}

// After a duplicate id or an unknown template the object's other problems are still reported.
TEST_F(CheckTest, EveryProblemOfAnObjectIsReportedAfterADuplicateOrAnUnknownTemplate) {
  const std::string file = write("Many.json",
                                 "{\"scene\":\"Many\",\"objects\":[\n"
                                 "{\"id\":\"a\"},\n"
                                 "{\"id\":\"a\",\"tag\":5},\n"
                                 "{\"id\":\"b\",\"template\":\"none\",\n"
                                 "\"components\":[{\"type\":\"Rigidbody\",\"mass\":\"heavy\"}]}]}");
  const runner::test::ProgramRun o = runProgram("--assets " + kAssets + " check " + file);
  EXPECT_EQ(o.status, 1) << o.output;
  for (const std::string& e : {file + ":3: object \"a\": duplicate id \"a\"", file + ":3: object \"a\": tag: expected a string",
                               file + ":4: object \"b\": template: no template with id \"none\"",
                               file + ":5: object \"b\": Rigidbody.mass: expected a number"})
    EXPECT_NE(o.output.find(e), std::string::npos) << e << "\n" << o.output;
}

// A watch that names no object, no component type or no field is refused before the run, with
// the path and what exists; a watch on an object that a later scene brings is accepted.
TEST_F(CheckTest, AWatchThatCouldNeverReadIsRefusedBeforeTheRun) {
  struct Case {
    std::string scene, watch;
    std::string line;  // "" when accepted
  };
  const Case cases[] = {
      {"Demo", "crate.Rigidbody.mas",
       "runner: watch \"crate.Rigidbody.mas\": Rigidbody has no field \"mas\"; it has: mass, drag"},
      {"Demo", "crat.position", "runner: watch \"crat.position\": no object \"crat\""},
      {"Demo", "crate.Rigidbdy.mass", "runner: watch \"crate.Rigidbdy.mass\": no component type \"Rigidbdy\""},
      {"Demo", "crate.Rigidbody.mass", ""},
      {"Startup", "player.PlayerScript.runSpeed", ""},  // in Proposal3, which Startup opens
      {"Startup", "player.Animator.param.isGround", ""},
      {"Startup", "player.Animator.paramm", "Animator has no field \"paramm\"; it has: "},
  };
  for (const Case& c : cases) {
    const runner::test::ProgramRun o =
        runProgram("--assets " + kAssets + " sim --scene " + c.scene + " --frames 2 --watch " + c.watch);
    if (c.line.empty()) {
      EXPECT_EQ(o.status, 0) << c.watch << "\n" << o.output;
      EXPECT_EQ(lineCount(o.output), 2) << c.watch << "\n" << o.output;
    } else {
      EXPECT_EQ(o.status, 1) << c.watch << "\n" << o.output;
      EXPECT_NE(o.output.find(c.line), std::string::npos) << c.watch << "\n" << o.output;
      EXPECT_EQ(lineCount(o.output), 1) << c.watch << "\n" << o.output;
    }
  }
}

// --assets and --data are taken after the sub-command as before it; a parse error is one line.
TEST_F(CheckTest, MainOptionsAreTakenAfterTheSubCommand) {
  const std::string data = (folder_ / "data").string();
  const runner::test::ProgramRun o =
      runProgram("sim --scene Startup --frames 3 --assets " + kAssets + " --data " + data);
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_TRUE(fs::exists(folder_ / "data" / "attribution_outbox.txt"));
  const runner::test::ProgramRun bad = runProgram("sim --scene Demo --no-such-option");
  EXPECT_NE(bad.status, 0);
  EXPECT_EQ(lineCount(bad.output), 1) << bad.output;
}

// Names are any bytes; the trace stays valid JSON (UTF-8), the bytes that start no character
// written as the replacement character. Here an assets folder so named appears in a log line.
TEST_F(CheckTest, ATraceOfNamesThatAreNotUtf8IsValidJson) {
  const fs::path assets = folder_ / "Bad\xff\xfe" / "assets";
  fs::create_directories(assets / "scenes");
  std::ofstream(assets / "scenes" / "Opening.json")
      << "{\"objects\":[{\"id\":\"a\",\"components\":[{\"type\":\"AttributionStarter\",\"attributionKey\":\"k\"}]}]}";
  const runner::test::ProgramRun o =
      runProgram("--assets '" + assets.string() + "' sim --frames 1 --scene Opening --watch a.active", "2>/dev/null");
  EXPECT_EQ(o.status, 3) << o.output;
  EXPECT_NE(o.output.find("Bad\\ufffd\\ufffd/assets/scenes/Proposal3.json"), std::string::npos) << o.output;
  EXPECT_EQ(o.output.find('\xff'), std::string::npos);
}

// A run whose frames ran out before its outcome says so in words.
TEST_F(CheckTest, AnAutopilotRunCutShortSaysItHadNotEnded) {
  const runner::test::ProgramRun o = runProgram("--assets " + kAssets + " --data " + path("data") + " autopilot --frames 100");
  EXPECT_EQ(o.status, 1) << o.output;
  EXPECT_NE(o.output.find("runner: the run had not ended when its 100 frames ran out"), std::string::npos) << o.output;
  EXPECT_EQ(o.output.find("frame -1"), std::string::npos) << o.output;
}

// The start-up connects and asks for the stage, which cannot be loaded: the autopilot and the
// headless play say so plainly, with the loader's line, and end as `sim` does (status 3); they
// used to end with "the run had not ended".
TEST_F(CheckTest, AStageTheStartUpCannotLoadIsSaidPlainlyAndEndsAsSimDoes) {
  fs::create_directories(folder_ / "assets" / "scenes");
  write("assets/scenes/Startup.json",
        "{\"objects\":[{\"id\":\"a\",\"components\":[{\"type\":\"AttributionStarter\",\"attributionKey\":\"k\"}]}]}");
  write("assets/scenes/Proposal3.json", "{\"objects\":[{\"id\":\"a\",\"position\":\"here\"}]}");
  const std::string loader = path("assets/scenes/Proposal3.json") + ":1: object \"a\": position: expected [x, y, z]";
  const std::string commands[] = {"sim --scene Startup --frames 5 --trace /dev/null", "autopilot --scene Startup --frames 600",
                                  "--headless"};
  for (const std::string& command : commands) {
    const runner::test::ProgramRun o =
        runProgram("--assets " + path("assets") + " --data " + path("data") + " " + command, "2>&1 >/dev/null");
    EXPECT_EQ(o.status, 3) << command << "\n" << o.output;
    if (command.starts_with("sim")) continue;
    EXPECT_NE(o.output.find(loader), std::string::npos) << command << "\n" << o.output;
    EXPECT_NE(o.output.find("runner: scene \"Proposal3\" could not be loaded\n"), std::string::npos) << command << "\n" << o.output;
    EXPECT_EQ(o.output.find("had not ended"), std::string::npos) << command << "\n" << o.output;
  }
}

#if RUNNER_HAS_WINDOW
// The window, closed once the game has asked for the stage and not had it, ends with the same
// status and line as the headless commands.
TEST_F(CheckTest, AWindowWhoseStageCannotBeLoadedEndsAsSimDoes) {
  fs::create_directories(folder_ / "assets" / "scenes");
  write("assets/scenes/Startup.json",
        "{\"objects\":[{\"id\":\"a\",\"components\":[{\"type\":\"AttributionStarter\",\"attributionKey\":\"k\"}]}]}");
  write("assets/scenes/Proposal3.json", "{\"objects\":[{\"id\":\"a\",\"position\":\"here\"}]}");
  const std::string console = path("window.out");
  const pid_t window = ::fork();
  if (window == 0) {
    // (The GL driver the window loads keeps allocations it never frees, which a sanitized build's
    // leak check at the program's exit would report against the window's status.)
    const std::string command = "exec env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 "
                                RUNNER_BINARY_DIR "/src/app/runner --assets " + path("assets") + " --data " +
                                path("data") + " play >" + console + " 2>&1";
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 200 && read(console).find("was not loaded") == std::string::npos; ++i) {
    if (::waitpid(window, &status, WNOHANG) == window) {
      ended = true;
      break;
    }
    ::usleep(100000);
  }
  if (ended && read(console).find("cannot") != std::string::npos) GTEST_SKIP() << "no window here: " << read(console);
  ASSERT_FALSE(ended) << read(console);
  ::kill(window, SIGTERM);  // SDL's quit: the window closes as a user closes it
  ::waitpid(window, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << read(console);
  EXPECT_EQ(WEXITSTATUS(status), 3) << read(console);
  EXPECT_NE(read(console).find("runner: scene \"Proposal3\" could not be loaded\n"), std::string::npos) << read(console);
}
#endif

}  // namespace
