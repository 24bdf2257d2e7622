// Failures the user must hear of: a write that did not reach its file, a trace about to overwrite
// an input, storage problems, numbers the program would misread, a scene the game could not
// open during a run. Each is one line on the error stream and a failure status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/program.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using runner::test::runProgram;

const std::string kAssets = RUNNER_SOURCE_DIR "/assets";

// The read-only folder one test makes is removed with the rest.
using SilentFailuresTest = runner::test::TempFolderTest;

// `text` with the first `from` replaced by `to`.
std::string renamed(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// A full disk, a closed standard output: the command fails with one line, never status 0.
TEST_F(SilentFailuresTest, AFailedWriteIsOneLineAndAFailure) {
  struct Case {
    std::string args;
    std::string redirect;
    std::string line;
  };
  const std::string sim = "--assets " + kAssets + " sim --scene Demo --frames 30";
  const Case cases[] = {
      {sim + " --trace /dev/full", "2>&1", "runner: /dev/full: cannot write: No space left on device"},
      {sim, "2>&1 >/dev/full", "runner: standard output: cannot write: No space left on device"},
      {sim, "2>&1 >&-", "runner: standard output: cannot write"},
      {"--assets " + kAssets + " check " + kAssets + "/scenes/Demo.json", "2>&1 >/dev/full",
       "runner: standard output: cannot write"},
      {"--assets " + kAssets + " --data " + path("data") + " autopilot --scene Demo --frames 5 --record /dev/full",
       "2>&1", "runner: /dev/full: cannot write: No space left on device"},
#if RUNNER_HAS_WINDOW
      {"--assets " + kAssets + " shot --scene Demo --frames 1 --out /dev/full", "2>&1",
       "runner: /dev/full: cannot write: No space left on device"},
#endif
  };
  for (const Case& c : cases) {
    const runner::test::ProgramRun o = runProgram(c.args, c.redirect);
    EXPECT_NE(o.status, 0) << c.args << " " << c.redirect << "\n" << o.output;
    EXPECT_NE(o.output.find(c.line), std::string::npos) << c.args << " " << c.redirect << "\n" << o.output;
    int errorLines = 0;
    for (std::size_t at = 0; (at = o.output.find("runner:", at)) != std::string::npos; ++at) ++errorLines;
    EXPECT_EQ(errorLines, 1) << c.args << "\n" << o.output;
  }
}

// A reader that has stopped reading (`runner sim | head -1`): the command says so in one line and
// ends with status 1 (or its own failure status), never killed by the closed pipe.
TEST_F(SilentFailuresTest, AClosedPipeIsOneLineAndAFailure) {
  struct Case {
    std::string args;
    int status;
  };
  const Case cases[] = {
      {"sim --scene Proposal3 --frames 60", 1},
      {"sim --scene Demo --frames 20 --watch crate.position", 1},
      {"check " + kAssets + "/scenes/Demo.json", 1},
      {"types PlayerScript", 1},
  };
  for (const Case& c : cases) {
    const runner::test::ProgramRun o = runner::test::runProgramIntoClosedPipe("--assets " + kAssets + " " + c.args);
    EXPECT_EQ(o.status, c.status) << c.args << "\n" << o.output;
    EXPECT_NE(o.output.find("runner: standard output: cannot write: Broken pipe"), std::string::npos) << c.args << "\n" << o.output;
    EXPECT_EQ(lineCount(o.output), 1) << c.args << "\n" << o.output;
  }
}

// A trace is written beside its target and put in place whole: naming an input as the trace is
// refused before anything is touched, and a run that fails keeps the old trace.
TEST_F(SilentFailuresTest, ATraceNeverDestroysAnInputOrAnOlderTrace) {
  const std::string scene = write("Here.json", renamed(read(kAssets + "/scenes/Demo.json"), "\"Demo\"", "\"Here\""));
  const std::string input = write("input.txt", "2 down 10 10\n3 up\n");
  const std::string sceneBefore = read(scene);
  struct Case {
    std::string args;
    std::string line;
  };
  // Every command that writes refuses to write over what the run reads: its scene, the scenes the
  // game may go on to, its input and the data folder's own files (the recordings used to
  // overwrite their own scene).
  const std::string data = path("data");
  const std::string store = data + "/store.txt";
  write("data/store.txt", "");
  const std::string stage = kAssets + "/scenes/Proposal3.json";
  const Case refused[] = {
      {"sim --frames 2 --scene " + scene + " --trace " + scene, scene + ": is one of the run's inputs"},
      {"sim --frames 2 --scene " + scene + " --input " + input + " --trace " + input, input + ": is one of the run's inputs"},
      {"sim --frames 2 --scene Demo --trace " + kAssets + "/scenes/Demo.json", kAssets + "/scenes/Demo.json: is one of"},
      {"sim --frames 2 --scene Demo --trace " + store, store + ": is one of the run's inputs; the trace goes"},
      {"autopilot --frames 2 --scene " + scene + " --record " + scene, scene + ": is one of the run's inputs; the recording"},
      {"autopilot --frames 2 --scene Startup --record " + stage, stage + ": is one of the run's inputs"},
#if RUNNER_HAS_WINDOW
      {"play --scene " + scene + " --record " + scene, scene + ": is one of the run's inputs; the recording"},
      {"play --record " + stage, stage + ": is one of the run's inputs"},
      {"shot --scene " + scene + " --input " + input + " --out " + input, input + ": is one of the run's inputs; the picture"},
#endif
  };
  const std::string stageBefore = read(stage);
  for (const Case& c : refused) {
    const runner::test::ProgramRun o = runProgram("--assets " + kAssets + " --data " + data + " " + c.args);
    EXPECT_EQ(o.status, 1) << c.args << "\n" << o.output;
    EXPECT_NE(o.output.find(c.line), std::string::npos) << c.args << "\n" << o.output;
  }
  EXPECT_EQ(read(scene), sceneBefore);
  EXPECT_EQ(read(input), "2 down 10 10\n3 up\n");
  EXPECT_EQ(read(stage), stageBefore);
  EXPECT_EQ(read(store), "");

  const std::string trace = write("trace.jsonl", "an older trace\n");
  const runner::test::ProgramRun bad = runProgram("--assets " + kAssets + " sim --scene NoSuch --trace " + trace);
  EXPECT_EQ(bad.status, 1) << bad.output;
  EXPECT_EQ(read(trace), "an older trace\n");
  const runner::test::ProgramRun good = runProgram("--assets " + kAssets + " sim --scene Demo --frames 3 --trace " + trace);
  EXPECT_EQ(good.status, 0) << good.output;
  EXPECT_EQ(lineCount(read(trace)), 3);
  for (const auto& entry : fs::directory_iterator(folder_))
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

// A corrupt store is moved aside and a corrupt outbox replaced: the user reads it on the error
// stream, and the trace carries it in its first frame.
TEST_F(SilentFailuresTest, StorageProblemsAreShownAndOpenTheTrace) {
  fs::create_directories(folder_ / "data");
  write("data/store.txt", "not a store\n");
  write("data/attribution_outbox.txt", "not an outbox\n");
  const std::string trace = path("trace.jsonl");
  const runner::test::ProgramRun o = runProgram("--assets " + kAssets + " --data " + path("data") +
                                                " sim --scene Demo --frames 2 --trace " + trace);
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_NE(o.output.find("runner: warning: " + path("data/store.txt") + ": corrupt store"), std::string::npos) << o.output;
  EXPECT_NE(o.output.find("runner: warning: attribution outbox " + path("data/attribution_outbox.txt")), std::string::npos)
      << o.output;
  const std::string first = read(trace).substr(0, read(trace).find('\n'));
  EXPECT_NE(first.find("{\"frame\":1,"), std::string::npos) << first;
  EXPECT_NE(first.find("corrupt store"), std::string::npos) << first;
  EXPECT_NE(first.find("attribution outbox"), std::string::npos) << first;
}

// Numbers are decimal and finite; anything else is refused by name, before any frame runs.
TEST_F(SilentFailuresTest, NumbersAreDecimalAndFiniteOrRefused) {
  struct Case {
    std::string options;
    int frames;  // trace lines expected, or -1: refused
  };
  const Case cases[] = {
      {"--frames 010", 10}, {"--frames 0x10", -1}, {"--frames 1e3", -1},   {"--frames ' 5'", -1},
      {"--frames 5 --dt nan", -1}, {"--frames 5 --dt inf", -1}, {"--frames 5 --dt 0x1p-4", -1},
      {"--frames 5 --dt 2e-2", 5}, {"--frames -3", -1}, {"--frames ''", -1}, {"--frames 5 --dt ''", -1},
  };
  for (const Case& c : cases) {
    const runner::test::ProgramRun o = runProgram("--assets " + kAssets + " sim --scene Demo " + c.options);
    if (c.frames < 0) {
      EXPECT_EQ(o.status, 1) << c.options << "\n" << o.output;
      EXPECT_EQ(lineCount(o.output), 1) << c.options << "\n" << o.output;
      EXPECT_EQ(o.output.find("{\"frame\""), std::string::npos) << c.options;
    } else {
      EXPECT_EQ(o.status, 0) << c.options << "\n" << o.output;
      EXPECT_EQ(lineCount(o.output), c.frames) << c.options << "\n" << o.output;
    }
  }
  for (const char* frames : {"0x10", "''"}) {
    const runner::test::ProgramRun pilot = runProgram("--assets " + kAssets + " autopilot --frames " + frames);
    EXPECT_EQ(pilot.status, 1) << frames;
    EXPECT_NE(pilot.output.find("runner: --frames: expected a whole number"), std::string::npos) << pilot.output;
  }
}

// The game asks for a scene the assets lack: the run ends with a status of its own and a line
// that counts the error lines of the log.
TEST_F(SilentFailuresTest, AnUnknownSceneLoadDuringARunHasAStatusOfItsOwn) {
  fs::create_directories(folder_ / "assets" / "scenes");
  // The start-up hands over to "Proposal3", which this assets folder lacks.
  write("assets/scenes/Opening.json",
        "{\"scene\":\"Opening\",\"objects\":[{\"id\":\"a\",\"components\":[{\"type\":\"AttributionStarter\","
        "\"attributionKey\":\"k\"}]}]}");
  const runner::test::ProgramRun o =
      runProgram("--assets " + path("assets") + " sim --scene Opening --frames 3 --trace " + path("trace.jsonl"));
  EXPECT_EQ(o.status, 3) << o.output;
  EXPECT_NE(o.output.find("runner: 1 error line in the log"), std::string::npos) << o.output;
  EXPECT_NE(read(path("trace.jsonl")).find("scene \\\"Proposal3\\\" was not loaded"), std::string::npos);
}

// Replays use no data folder unless one is named, and a named read-only one does not stop them.
TEST_F(SilentFailuresTest, ReplaysWriteNoUserData) {
  const std::string home = path("home");
  ::setenv("RUNNER_TEST_SAVED_XDG", std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "", 1);
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  const runner::test::ProgramRun o = runProgram("--assets " + kAssets + " sim --scene Startup --frames 5");
  const std::string saved = std::getenv("RUNNER_TEST_SAVED_XDG");
  if (saved.empty()) ::unsetenv("XDG_DATA_HOME");
  else ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_FALSE(fs::exists(home)) << "a replay created the user's data folder";

  fs::create_directories(folder_ / "readonly");
  fs::permissions(folder_ / "readonly", fs::perms::owner_read | fs::perms::owner_exec);
  const runner::test::ProgramRun ro =
      runProgram("--assets " + kAssets + " sim --scene Demo --frames 5 --data " + path("readonly"), "2>/dev/null");
  EXPECT_EQ(ro.status, 0) << ro.output;
  EXPECT_EQ(lineCount(ro.output), 5) << ro.output;
}

}  // namespace
