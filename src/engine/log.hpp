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

  /// Adds a sink, written after those added before it; the log does not own it, and it must
  /// outlive its registration. Never from inside a sink's write (the log is walking the list):
  /// a check stops that.
  void addSink(LogSink* sink);
  /// Removes a sink (nothing if it was not added); as addSink, never from inside a write.
  void removeSink(LogSink* sink);
  /// Stamped on each line: the frame being run.
  void setFrame(std::int64_t frame) { frame_ = frame; }

 private:
  std::vector<LogSink*> sinks_;
  int writing_ = 0;  // sinks' writes under way: the list is being walked
  std::int64_t frame_ = 0;
  LogLine scratch_;  // reused so that a steady frame's lines don't allocate once warm
};

/// Keeps lines in memory (tests, summaries): all of them, or with a limit the latest ones, so
/// that a long run does not grow without end.
class MemoryLogSink : public LogSink {
 public:
  /// At most `limit` lines are kept (0: no limit); past it the oldest half is dropped.
  explicit MemoryLogSink(std::size_t limit = 0) : limit_(limit) {}
  void write(const LogLine& line) override;
  std::vector<LogLine> lines;
  /// How many kept lines contain `fragment`.
  int count(std::string_view fragment) const;
  /// How many lines of that level were ever written, kept or not.
  int count(LogLevel level) const { return totals_[static_cast<int>(level)]; }

 private:
  std::size_t limit_;
  int totals_[3] = {0, 0, 0};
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
