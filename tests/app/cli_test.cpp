// What a user sees when something is wrong: one clear line naming the path, and a failure status.
#include <gtest/gtest.h>

#include "support/program.hpp"
#include "support/temp_folder.hpp"

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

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
