#pragma once
/// The debug log: info, warning and error lines, delivered to pluggable sinks.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

enum class LogLevel : std::uint8_t { Info, Warning, Error };

/// Name of a level as written in lines and traces: "info", "warning", "error".
std::string_view levelName(LogLevel level);

/// One line as it was written.
struct LogLine {
  LogLevel level = LogLevel::Info;
  std::int64_t frame = 0;
  std::string text;
};

/// Where lines go. Sinks are called on the main thread, in the order lines are written.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write(const LogLine& line) = 0;
};

/// The log. It holds no lines itself; sinks decide what to keep.
class Log {
 public:
  void info(std::string_view text) { write(LogLevel::Info, text); }
  void warning(std::string_view text) { write(LogLevel::Warning, text); }
  void error(std::string_view text) { write(LogLevel::Error, text); }
  void write(LogLevel level, std::string_view text);

  /// Adds a sink; the log does not own it, and it must outlive its registration.
  void addSink(LogSink* sink);
  void removeSink(LogSink* sink);
  /// Stamped on each line: the frame being run.
  void setFrame(std::int64_t frame) { frame_ = frame; }

 private:
  std::vector<LogSink*> sinks_;
  std::int64_t frame_ = 0;
  LogLine scratch_;  // reused so that a steady frame's lines don't allocate once warm
};

/// Keeps every line in memory (tests, traces).
class MemoryLogSink : public LogSink {
 public:
  void write(const LogLine& line) override { lines.push_back(line); }
  std::vector<LogLine> lines;
  /// How many kept lines contain `fragment` (at the given level, or any level).
  int count(std::string_view fragment) const;
  int count(LogLevel level) const;
};

/// Writes lines to stderr as "[level] text" (info lines optional).
class ConsoleLogSink : public LogSink {
 public:
  explicit ConsoleLogSink(bool showInfo = true) : showInfo_(showInfo) {}
  void write(const LogLine& line) override;

 private:
  bool showInfo_;
};

}  // namespace runner
