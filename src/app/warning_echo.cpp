#include "app/warning_echo.hpp"

namespace runner::cli {

WarningEcho::WarningEcho(Log& log, const MemoryLogSink& earlier, std::FILE* out) : log_(&log), out_(out) {
  for (const LogLine& line : earlier.lines) write(line);
  log_->addSink(this);
}

WarningEcho::~WarningEcho() {
  if (log_ != nullptr) log_->removeSink(this);
}

void WarningEcho::write(const LogLine& line) {
  if (line.level != LogLevel::Warning || !shown_.insert(line.text).second) return;
  std::fprintf(out_, "runner: warning: %s\n", line.text.c_str());
}

}  // namespace runner::cli
