#pragma once
// Warnings of a run shown to the user: storage problems and the like are logged by the host and
// the game, and a headless or windowed run would otherwise keep them to its log.
#include <cstdio>
#include <set>
#include <string>

#include "engine/log.hpp"

namespace runner::cli {

/// Writes each distinct warning line of the log to `out` once, as "runner: warning: TEXT". Lines
/// logged before it was made are taken from `earlier` (the host's kept lines).
class WarningEcho final : public LogSink {
 public:
  WarningEcho(Log& log, const MemoryLogSink& earlier, std::FILE* out = stderr);
  /// Not attached to a log: whoever holds it hands it the lines.
  explicit WarningEcho(std::FILE* out = stderr) : out_(out) {}
  ~WarningEcho() override;
  WarningEcho(const WarningEcho&) = delete;
  WarningEcho& operator=(const WarningEcho&) = delete;
  void write(const LogLine& line) override;

 private:
  Log* log_ = nullptr;
  std::FILE* out_;
  std::set<std::string, std::less<>> shown_;
};

}  // namespace runner::cli
