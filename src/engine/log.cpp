/*
 * Hands log lines to the registered sinks, in the order they were added, and implements two sinks,
 * one storing lines and one printing them. The sink list must not change during a write, as that
 * would invalidate the loop over it.
 */
#include "engine/log.hpp"

#include <algorithm>
#include <cstdio>

#include "engine/check.hpp"
#include "engine/detail/walk_guard.hpp"

namespace runner {

std::string_view levelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "info";
}

void Log::write(LogLevel level, std::string_view text) {
  // One line is reused for all writes, so a sink that keeps it must copy it.
  scratch_.level = level;
  scratch_.frame = frame_;
  scratch_.text.assign(text);
  const detail::WalkGuard walking(writing_);
  for (LogSink* sink : sinks_) sink->write(scratch_);
}

void Log::addSink(LogSink* sink) {
  RUNNER_CHECK(writing_ == 0, "log sinks are added outside a sink's write");
  sinks_.push_back(sink);
}

void Log::removeSink(LogSink* sink) {
  RUNNER_CHECK(writing_ == 0, "log sinks are removed outside a sink's write");
  sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

int MemoryLogSink::count(std::string_view fragment) const {
  // Counts lines still held, each once however often it contains the fragment.
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const LogLine& l) {
    return l.text.find(fragment) != std::string::npos;
  }));
}

void MemoryLogSink::write(const LogLine& line) {
  ++totals_[static_cast<int>(line.level)];
  // With a limit of 100, the 101st line first drops the oldest 50. totals_ still includes them.
  if (limit_ != 0 && lines.size() >= limit_)
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(lines.size() / 2));
  lines.push_back(line);
}

void ConsoleLogSink::write(const LogLine& line) {
  if (line.level == LogLevel::Info && !showInfo_) return;
  std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(levelName(line.level).size()),
               levelName(line.level).data(), static_cast<int>(line.text.size()), line.text.data());
}

}  // namespace runner
