// Runs that a worker never delivered (it was killed, it crashed, a run threw) are counted as
// missing, and the report's header says how many and why: never a silently smaller sample.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <regex>
#include <stdexcept>
#include <string>

#include "app/balance/worker_processes.hpp"
#include "support/program.hpp"
#include "support/temp_folder.hpp"

namespace runner {
namespace {

/// Job i writes i, except that job 5 ends its own process and job 7 throws.
void failingJob(int job, std::span<std::byte> record) {
  if (job == 5) ::raise(SIGKILL);
  if (job == 7) throw std::runtime_error("no track");
  std::memcpy(record.data(), &job, sizeof job);
}

std::vector<int> deliveredJobs(const JobRecords& records) {
  std::vector<int> jobs;
  for (std::size_t i = 0; i < records.delivered.size(); ++i) {
    if (records.delivered[i] == 0) continue;
    int value = -1;
    std::memcpy(&value, records.bytes.data() + i * sizeof(int), sizeof value);
    EXPECT_EQ(value, static_cast<int>(i));
    jobs.push_back(value);
  }
  return jobs;
}

// Jobs go to the workers in turn (job i to worker i mod 3): the killed worker's jobs from 5 on
// are missing, the job that threw is missing while its worker goes on, and each is a line.
TEST(WorkerProcesses, WhatAWorkerNeverDeliveredIsMissingWithItsReason) {
  const auto records = runInProcesses(3, 12, sizeof(int), failingJob);
  ASSERT_TRUE(records) << records.message();
  EXPECT_EQ(deliveredJobs(*records), (std::vector<int>{0, 1, 2, 3, 4, 6, 9, 10}));
  EXPECT_EQ(records->failures, (std::vector<std::string>{"worker 2 of 3: a run failed",
                                                          "worker 3 of 3 was ended by signal 9 (Killed)"}));
}

TEST(WorkerProcesses, InOneProcessAJobThatThrowsIsMissingWithItsReason) {
  const auto records = runInProcesses(1, 5, sizeof(int), [](int job, std::span<std::byte> record) {
    if (job == 3) throw std::runtime_error("no track");
    std::memcpy(record.data(), &job, sizeof job);
  });
  ASSERT_TRUE(records) << records.message();
  EXPECT_EQ(deliveredJobs(*records), (std::vector<int>{0, 1, 2, 4}));
  EXPECT_EQ(records->failures, (std::vector<std::string>{"job 3 failed: no track"}));
}

// The real command with one of its two workers killed as soon as it starts: the report is written
// with the runs that were played, its header counts the missing ones and says why, and the status
// says the report is not whole.
class BalanceMissingRuns : public test::TempFolderTest {};

TEST_F(BalanceMissingRuns, AKilledWorkerShowsInTheReportsHeader) {
  const std::string report = path("report");
  const std::string command = test::programCommand("--assets " RUNNER_SOURCE_DIR
                                                   "/assets balance --runs 60 --difficulty 1 --skill sharp --jobs 2 --out " +
                                                   report);
  // The first worker is killed the moment the program has one.
  const std::string script = command + " >/dev/null 2>" + path("err") +
                             " & pid=$!; children=/proc/$pid/task/$pid/children;"
                             " while ! grep -q . $children 2>/dev/null; do :; done;"
                             " kill -9 $(cut -d' ' -f1 $children); wait $pid; echo $?";
  FILE* pipe = popen(script.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char status[16] = {};
  ASSERT_NE(fgets(status, sizeof status, pipe), nullptr);
  pclose(pipe);
  EXPECT_EQ(std::string(status), "2\n") << read(path("err"));
  // Half the runs were the killed worker's; it may have finished one or two before the signal
  // (on a busy machine), never all of them.
  const std::string page = read(report + "/report.md");
  std::smatch header;
  ASSERT_TRUE(std::regex_search(page, header,
                                std::regex("\n\\*\\*([0-9]+) of 60 runs are missing\\*\\*: every table below counts "
                                           "only the runs that were played\\. Worker [12] of 2 was ended by signal 9 "
                                           "\\(Killed\\)\\.\n")))
      << page;
  const int missing = std::stoi(header[1]);
  EXPECT_GE(missing, 25);
  EXPECT_LE(missing, 30);
  EXPECT_NE(page.find("\n| 1 (the scene's) | sharp | " + std::to_string(60 - missing) + " | "), std::string::npos) << page;
  EXPECT_EQ(read(path("err")),
            "runner: balance: 60 runs; report and 4 plots written to " + report + "/report.md\nrunner: balance: " +
                std::to_string(missing) + " of 60 runs are missing (the report's header says why)\n");
}

}  // namespace
}  // namespace runner
