#pragma once
// Runs the real runner program, as a user would, and keeps what it printed and its status.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace runner::test {

struct ProgramRun {
  int status = 0;       // the exit status, or -1 when it did not exit normally
  std::string output;
};

/// Runs `runner ARGS` from the build tree, with no display (so it never opens a window).
/// `redirect` says where the error stream goes, as a shell redirection ("2>&1": with the output;
/// "2>/dev/null": nowhere).
inline ProgramRun runProgram(const std::string& args, const std::string& redirect = "2>&1") {
  const std::string command =
      std::string("env -u DISPLAY -u WAYLAND_DISPLAY " RUNNER_BINARY_DIR "/src/app/runner ") + args + " " + redirect;
  ProgramRun r;
  FILE* pipe = popen(command.c_str(), "r");
  std::array<char, 512> buf{};
  while (pipe != nullptr && fgets(buf.data(), buf.size(), pipe) != nullptr) r.output += buf.data();
  const int raw = pipe ? pclose(pipe) : -1;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

}  // namespace runner::test
