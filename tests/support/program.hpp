#pragma once
// Runs the real runner program, as a user would, and keeps what it printed and its status.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

namespace runner::test {

struct ProgramRun {
  int status = 0;       // the exit status, or -1 when it did not exit normally
  std::string output;
};

/// The shell command that runs `runner ARGS` from the build tree, with no display, and without
/// Mesa's shader disk cache: a short run that draws (`shot`) can end while the cache's writer
/// thread is still storing the shaders it compiled, and the sanitized build's leak check at exit
/// then trips over that thread (LeakSanitizer's "Tracer caught signal 11").
inline std::string programCommand(const std::string& args) {
  return std::string("env -u DISPLAY -u WAYLAND_DISPLAY MESA_SHADER_CACHE_DISABLE=true " RUNNER_BINARY_DIR
                     "/src/app/runner ") + args;
}

/// Runs `runner ARGS` from the build tree, with no display (so it never opens a window).
/// `redirect` says where the error stream goes, as a shell redirection ("2>&1": with the output;
/// "2>/dev/null": nowhere). `before` is shell text run first, in the same shell (`ulimit -f 4;`,
/// `timeout 60`), so that it can set the program's limits or wrap it.
inline ProgramRun runProgram(const std::string& args, const std::string& redirect = "2>&1",
                             const std::string& before = "") {
  const std::string command = before + " " + programCommand(args) + " " + redirect;
  ProgramRun r;
  FILE* pipe = popen(command.c_str(), "r");
  std::array<char, 512> buf{};
  while (pipe != nullptr && fgets(buf.data(), buf.size(), pipe) != nullptr) r.output += buf.data();
  const int raw = pipe ? pclose(pipe) : -1;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

/// Runs `runner ARGS` with its output into a pipe whose reader has gone (as `runner … | head -1`
/// once head is done, but from the first write on); `output` is what it wrote on its error stream.
inline ProgramRun runProgramIntoClosedPipe(const std::string& args) {
  ProgramRun r;
  int out[2], err[2];
  if (::pipe(out) != 0) return r.status = -2, r;
  if (::pipe(err) != 0) return ::close(out[0]), ::close(out[1]), r.status = -2, r;
  ::close(out[0]);
  const std::string command = programCommand(args);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[1]);
    ::close(err[0]);
    ::close(err[1]);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  std::array<char, 512> buf{};
  for (ssize_t n; (n = ::read(err[0], buf.data(), buf.size())) > 0;) r.output.append(buf.data(), static_cast<std::size_t>(n));
  ::close(err[0]);
  int raw = 0;
  if (child < 0 || ::waitpid(child, &raw, 0) != child) return r.status = -2, r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

}  // namespace runner::test
