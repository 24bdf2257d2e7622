// Replay input files from anywhere: `runner sim --input FILE` refuses a malformed one with its
// line named, before the first frame runs (no trace line, and the start-up scene never gets to
// connect and write its outbox).
#include <gtest/gtest.h>

#include "support/program.hpp"
#include "support/temp_folder.hpp"
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

using runner::test::runProgram;

runner::test::ProgramRun run(const std::string& args) { return runProgram(args); }

class InputFileTest : public runner::test::TempFolderTest {
 protected:
  void SetUp() override { fs::create_directories(folder_ / "data"); }
  // Plays the start-up scene (which hands over to the stage) with that input file.
  runner::test::ProgramRun sim(const std::string& inputText) {
    const fs::path input = folder_ / "input.txt";
    std::ofstream(input, std::ios::binary) << inputText;
    return run("--assets " RUNNER_SOURCE_DIR "/assets --data " + (folder_ / "data").string() +
               " sim --scene Startup --frames 30 --input " + input.string() + " --trace " +
               (folder_ / "trace.jsonl").string());
  }
  bool framesRan() const {
    return fs::exists(folder_ / "trace.jsonl") || fs::exists(folder_ / "data" / "attribution_outbox.txt");
  }
};

TEST_F(InputFileTest, AWellFormedFilePlays) {
  const char* files[] = {
      "# a press and a drag\n5 down 270 420\n6 up\n20 down 100 300\n21 move 200 300\n22 up\n",
      // A window recording from before its frames had a fixed length: real frame times.
      "# frame event x y\n1 dt 0.0171\n1 screen 540 960\n5 down 270 420\n6 dt 0.0333\n6 up\n7 dt 0.0162\n",
      // A window recording of fixed frames: a pause and its resume in the next frame.
      "# Played in the window at 0.016666668 s per frame.\n1 screen 540 960\n12 pause\n13 resume\n",
  };
  for (const char* text : files) {
    SCOPED_TRACE(text);
    fs::remove(folder_ / "trace.jsonl");
    const runner::test::ProgramRun o = sim(text);
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_TRUE(framesRan());
  }
}

TEST_F(InputFileTest, AMalformedFileIsRefusedWithItsLineBeforeAnyFrame) {
  struct Case {
    std::string text;
    const char* line;  // how the one line of output goes on after "input.txt:"
  };
  const Case cases[] = {
      {"1 down 10 20\n2 fly\n", "2: unknown event \"fly\""},
      {"# comment\n\n3 down 1 2\nthree up\n", "4: expected a frame number from 1 to 1000000000, got \"three\""},
      {"0 down 1 2\n", "1: expected a frame number from 1 to 1000000000, got \"0\""},
      {"1000000001 pause\n", "1: expected a frame number from 1 to 1000000000, got \"1000000001\""},
      {"-4 up\n", "1: expected a frame number from 1 to 1000000000, got \"-4\""},
      {"5 up\n4 down 1 2\n", "2: frame 4 comes before frame 5"},
      {"1 down 1\n", "1: down takes x and y in screen pixels"},
      {"1 move 1 2 3\n", "1: move takes x and y in screen pixels"},
      {"1 down 1 2\n2 move nan 2\n", "2: x and y must be finite numbers"},
      {"1 down 1e9 2\n", "1: x and y must lie within a million pixels"},
      {"1 resume now\n", "1: resume takes nothing after it"},
      {"1\n", "1: expected an event after the frame number: down, move, up, pause or resume"},
      {"1 down 1 2\n\n2 up \xc3\xa9\n", "3: unexpected character (input files are plain ASCII)"},
      {std::string("1 pause\n2 resume\0\n", 18), "2: unexpected character (input files are plain ASCII)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    fs::remove(folder_ / "trace.jsonl");
    const runner::test::ProgramRun o = sim(c.text);
    EXPECT_NE(o.status, 0);
    EXPECT_NE(o.output.find((folder_ / "input.txt").string() + ":" + c.line), std::string::npos) << o.output;
    EXPECT_EQ(std::count(o.output.begin(), o.output.end(), '\n'), 1) << o.output;
    EXPECT_FALSE(framesRan());
  }
}

}  // namespace
