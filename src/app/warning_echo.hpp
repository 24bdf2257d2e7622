#pragma once
// What a run shows the user on stderr: a scene that could not be loaded, and the warnings that
// the host and the game log (storage problems and the like), which a headless or windowed run
// would otherwise keep to its log.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "engine/log.hpp"

namespace runner::cli {

/// A scene that could not be loaded, on stderr: each of the loader's lines, then
/// `runner: scene "NAME" could not be loaded`. Returns the exit status, 1.
int reportSceneNotLoaded(const std::string& scene, const std::vector<std::string>& errors);

/// The exit status of a run in which the game asked for a scene that could not be loaded.
inline constexpr int kSceneLoadFailed = 3;

/// Writes each distinct warning line of the log to `out` once, as "runner: warning: TEXT" (and,
/// when asked, each distinct error line as "runner: error: TEXT"). Lines
/// logged before it was made are taken from `earlier` (the host's kept lines).
class WarningEcho final : public LogSink {
 public:
  WarningEcho(Log& log, const MemoryLogSink& earlier, std::FILE* out = stderr);
  /// Not attached to a log: whoever holds it hands it the lines. `errorsToo` echoes each distinct
  /// error line as well (for play, where no trace shows them).
  explicit WarningEcho(std::FILE* out = stderr, bool errorsToo = false) : out_(out), errorsToo_(errorsToo) {}
  ~WarningEcho() override;
  WarningEcho(const WarningEcho&) = delete;
  WarningEcho& operator=(const WarningEcho&) = delete;
  void write(const LogLine& line) override;

 private:
  Log* log_ = nullptr;
  std::FILE* out_;
  bool errorsToo_ = false;
  std::set<std::string, std::less<>> shown_;
};

}  // namespace runner::cli
