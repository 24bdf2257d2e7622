/*
 * Echoes log lines to a C stream, passing both earlier and live ones through write, which filters
 * by level and drops repeats.
 */
#include "app/warning_echo.hpp"

namespace runner::cli {

WarningEcho::WarningEcho(Log& log, const MemoryLogSink& earlier, std::FILE* out) : log_(&log), out_(out) {
  for (const LogLine& line : earlier.lines) write(line);
  log_->addSink(this);
}

WarningEcho::~WarningEcho() {
  // Null when built without a log; otherwise the log must still exist here.
  if (log_ != nullptr) log_->removeSink(this);
}

void WarningEcho::write(const LogLine& line) {
  const bool shown = line.level == LogLevel::Warning || (errorsToo_ && line.level == LogLevel::Error);
  // Keyed on text alone, so an error repeating a shown warning's text is dropped.
  if (!shown || !shown_.insert(line.text).second) return;
  std::fprintf(out_, "runner: %s: %s\n", line.level == LogLevel::Warning ? "warning" : "error", line.text.c_str());
}

int reportSceneNotLoaded(const std::string& scene, const std::vector<std::string>& errors) {
  for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
  std::fprintf(stderr, "runner: scene \"%s\" could not be loaded\n", scene.c_str());
  return 1;
}

}  // namespace runner::cli
