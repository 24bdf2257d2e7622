// The `runner` command with no display, and `runner autopilot`: the real program, as a user
// runs it.
#include <gtest/gtest.h>

#include "support/program.hpp"
#include "support/temp_folder.hpp"

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/wait.h>

#include "host/core/input_script.hpp"

namespace {

// With no display, and no error stream in the output: `runner` then plays headless.
runner::test::ProgramRun run(const std::string& args) {
  return runner::test::runProgram("--assets " RUNNER_SOURCE_DIR "/assets " + args, "2>/dev/null");
}

int countOf(const std::string& text, const std::string& piece) {
  int n = 0;
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// With no display (or when asked), `runner` has the autopilot play the start-up scene: a line
// per second of game time, then the summary of a cleared stage.
TEST(MainCommand, PlaysTheStageWithTheAutopilotWhenThereIsNoDisplay) {
  const runner::test::TempFolder folder;
  const std::filesystem::path data = folder / "data";
  for (const std::string extra : {"", "--headless"}) {
    const runner::test::ProgramRun o = run("--data " + data.string() + " " + extra);
    EXPECT_EQ(o.status, 0) << extra << "\n" << o.output;
    EXPECT_NE(o.output.find("\"Startup\""), std::string::npos) << o.output;
    EXPECT_GE(countOf(o.output, " s  Proposal3  distance "), 9) << o.output;
    EXPECT_NE(o.output.find("health 100"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("outcome: goal reached\n"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("health:  100 of 100\n"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("hits:    0\n"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("time:    "), std::string::npos) << o.output;
  }
}

#if RUNNER_HAS_WINDOW
// A display variable naming a display nobody serves: `runner` says there is no window and plays
// headless; `runner play`, which asked for the window, fails with that one line.
TEST(MainCommand, ADisplayThatCannotBeReachedPlaysHeadlessUnlessTheWindowWasAskedFor) {
  const runner::test::TempFolder folder;
  const struct {
    const char* command;
    int status;
    bool headless;
  } cases[] = {{"", 0, true}, {"play", 1, false}};
  for (const auto& c : cases) {
    const std::string command = "env -u WAYLAND_DISPLAY DISPLAY=:9731 SDL_AUDIODRIVER=dummy MESA_SHADER_CACHE_DISABLE=true " RUNNER_BINARY_DIR
                                "/src/app/runner --assets " RUNNER_SOURCE_DIR "/assets --data " +
                                (folder / "data").string() + " " + c.command + " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 512> buf{};
    while (pipe != nullptr && fgets(buf.data(), buf.size(), pipe) != nullptr) output += buf.data();
    const int raw = pipe != nullptr ? pclose(pipe) : -1;
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << c.command << "\n" << output;
    EXPECT_NE(output.find("runner: cannot start the video system: no display can be reached"), std::string::npos) << output;
    EXPECT_EQ(output.find("; playing headless instead\n") != std::string::npos, c.headless) << output;
    EXPECT_EQ(output.find("outcome: goal reached\n") != std::string::npos, c.headless) << output;
  }
}
#endif

// `runner autopilot` writes an input file that `runner sim --input` reads.
TEST(MainCommand, AutopilotWritesItsInputScript) {
  const runner::test::TempFolder folder;
  const std::filesystem::path& data = folder.path();
  const std::string file = (data / "run.txt").string();
  const runner::test::ProgramRun o = run("--data " + data.string() + " autopilot --record " + file);
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_NE(o.output.find("outcome: goal reached\n"), std::string::npos) << o.output;
  auto script = runner::InputScript::load(file);
  ASSERT_TRUE(script) << script.message();
  ASSERT_FALSE(script->events().empty());
  EXPECT_EQ(script->events().front().kind, runner::ScriptEvent::Kind::Down) << "the start control first";

  const runner::test::ProgramRun replay = run("--data " + data.string() + " sim --scene Proposal3 --frames 700 --input " + file +
                             " --watch stage.GameManager.stageCear");
  EXPECT_EQ(replay.status, 0);
  EXPECT_NE(replay.output.find("\"stage.GameManager.stageCear\":true"), std::string::npos);
}

}  // namespace
