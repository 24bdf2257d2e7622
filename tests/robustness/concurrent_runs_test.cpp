// Programs started at once on one data folder: one holds it at a time, so no event is lost to
// another program's replacement of the outbox; one that finds it held says so and saves nothing
// there, or waits its turn with --wait.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "backends/attribution/outbox.hpp"
#include "backends/attribution/outbox_attribution.hpp"
#include "engine/store/atomic_file.hpp"
#include "host/core/data_folder.hpp"
#include "support/program.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using ConcurrentRunsTest = runner::test::TempFolderTest;

const std::string kAssets = RUNNER_SOURCE_DIR "/assets";

std::size_t eventsIn(const fs::path& data) {
  auto text = runner::readWholeFile(data / runner::OutboxAttributionService::kOutboxFileName);
  if (!text) return 0;
  auto outbox = runner::Outbox::parse(*text);
  EXPECT_TRUE(outbox) << outbox.message();
  return outbox ? outbox->pending.size() : 0;
}

// Twelve start-ups at once, each waiting for the folder: every one's event is in the outbox.
TEST_F(ConcurrentRunsTest, ProgramsWaitingTheirTurnLoseNoEvent) {
  const fs::path data = folder_ / "data";
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " RUNNER_BINARY_DIR "/src/app/runner --assets " + kAssets +
                              " --data " + data.string() + " --wait sim --scene Startup --frames 3 --trace /dev/null 2>&1";
  constexpr int kRuns = 12;
  std::vector<FILE*> runs;
  for (int i = 0; i < kRuns; ++i) runs.push_back(popen(command.c_str(), "r"));
  int succeeded = 0;
  for (FILE* run : runs) {
    char buffer[256];
    while (run != nullptr && std::fgets(buffer, sizeof buffer, run) != nullptr) ADD_FAILURE() << buffer;
    succeeded += run != nullptr && pclose(run) == 0;
  }
  EXPECT_EQ(succeeded, kRuns);
  EXPECT_EQ(eventsIn(data), static_cast<std::size_t>(kRuns));
}

// A folder another program holds: one line saying so, the run goes on, and nothing is written
// into the folder.
TEST_F(ConcurrentRunsTest, AHeldFolderIsSaidInOneLineAndLeftAlone) {
  const fs::path data = folder_ / "data";
  fs::create_directories(data);
  runner::DataFolderLock held;
  const auto taken = held.acquire(data, false);
  ASSERT_TRUE(taken && !taken->heldElsewhere);
  const runner::test::ProgramRun o = runner::test::runProgram(
      "--assets " + kAssets + " --data " + data.string() + " sim --scene Startup --frames 3 --trace /dev/null");
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_EQ(o.output, "runner: " + data.string() + ": in use by another runner (process " + std::to_string(::getpid()) +
                          "); running without a data folder (nothing is saved; --wait waits for it)\n");
  EXPECT_EQ(eventsIn(data), 0u);
}

}  // namespace
