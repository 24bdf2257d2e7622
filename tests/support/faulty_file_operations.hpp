#pragma once
// File operations that fail on purpose, for the tests of writes that must survive a crash or a
// failed call: the store's atomic writes and the attribution outbox.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <limits>

#include "engine/store/atomic_file.hpp"

namespace runner::test {

/// Passes every call to the system, counting them; from step `failAt` on (crash), or at that step
/// only (failOnce), a call fails with EIO instead. A crash thus also fails the clean-up a real
/// crash would never get to run, and a write cut short keeps the bytes it got so far. Writes take
/// at most `writeLimit` bytes per call, so that a write is several steps.
class FaultyFileOperations final : public FileOperations {
 public:
  enum class Mode { crash, failOnce };

  FaultyFileOperations(int failAt, Mode mode, std::size_t writeLimit)
      : failAt_(failAt), mode_(mode), writeLimit_(writeLimit) {}

  /// How many calls were made so far.
  int steps() const { return steps_; }
  /// The step of the last rename (0 before any).
  int renameStep() const { return renameStep_; }

  int createExclusive(const std::filesystem::path& file) override {
    return failNow() ? -1 : systemFileOperations().createExclusive(file);
  }
  ssize_t write(int descriptor, const char* data, std::size_t size) override {
    return failNow() ? -1 : systemFileOperations().write(descriptor, data, std::min(size, writeLimit_));
  }
  int sync(int descriptor) override { return failNow() ? -1 : systemFileOperations().sync(descriptor); }
  int close(int descriptor) override {
    // The descriptor is released either way, as a process's end would release it.
    const bool fail = failNow();
    const int result = systemFileOperations().close(descriptor);
    if (fail) errno = EIO;
    return fail ? -1 : result;
  }
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    renameStep_ = steps_ + 1;
    return failNow() ? -1 : systemFileOperations().rename(from, to);
  }
  int openFolder(const std::filesystem::path& folder) override {
    return failNow() ? -1 : systemFileOperations().openFolder(folder);
  }
  int remove(const std::filesystem::path& file) override {
    return failNow() ? -1 : systemFileOperations().remove(file);
  }

 private:
  bool failNow() {
    ++steps_;
    const bool fail = mode_ == Mode::crash ? steps_ >= failAt_ : steps_ == failAt_;
    if (fail) errno = EIO;
    return fail;
  }

  int failAt_;
  Mode mode_;
  std::size_t writeLimit_;
  int steps_ = 0;
  int renameStep_ = 0;
};

/// A `failAt` no run reaches: the operations only count.
constexpr int kNeverFail = std::numeric_limits<int>::max();

}  // namespace runner::test
