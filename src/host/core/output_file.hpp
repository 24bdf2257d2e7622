#pragma once
/// Output files the user names (traces, recorded input, shots): written so that a failure is
/// never silent and a half-written file never stands in for a whole one.
#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "engine/result.hpp"

namespace runner {

/// A file written as a stream. A regular file (or a new one) is written to a temporary beside it
/// that replaces it only at commit(), so the old content stays whole until the new one is; a
/// device or a pipe (/dev/stdout, /dev/null) is written directly. Every write, the flush and the
/// close are checked.
class OutputFile {
 public:
  OutputFile();
  /// Unless committed, closes and deletes the temporary.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Opens for writing; a failure is one line naming the file.
  Result<void> open(const std::filesystem::path& file);
  /// Where to write; a failed write puts the stream in a failed state and is reported by commit().
  std::ostream& stream() { return stream_; }
  /// Flushes, syncs, closes and puts the file in place; a failure is one line naming the file and
  /// the first error met (the target then keeps its old content).
  Result<void> commit();

 private:
  class Buffer;
  std::unique_ptr<Buffer> buffer_;
  std::ostream stream_;
  std::filesystem::path file_, temporary_;
  int descriptor_ = -1;
  bool committed_ = false;
};

/// Writes `contents` as the whole of `file` the way OutputFile does: atomically for a regular
/// file, directly to a device or pipe. A failure is one line naming the file.
Result<void> writeOutputFile(const std::filesystem::path& file, std::string_view contents);

}  // namespace runner
