#pragma once
// A writer process watched while it writes and then killed mid-work, as a crash would stop it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <string>
#include <vector>

namespace runner::test {

/// Looks at the writer's file 40 times, 1 ms apart, while it runs (`look` returns "" for a whole
/// file, else what is wrong), then kills the writer with SIGKILL and reaps it. Returns every
/// problem seen; the test fails if the writer did not die of the kill.
template <class Look>
std::vector<std::string> watchThenKill(pid_t writer, Look look) {
  std::vector<std::string> problems;
  for (int i = 0; i < 40; ++i) {
    const std::string problem = look();
    if (!problem.empty()) problems.push_back(problem);
    const timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
  }
  ::kill(writer, SIGKILL);
  int status = 0;
  EXPECT_EQ(::waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "writer status " << status;
  return problems;
}

}  // namespace runner::test
