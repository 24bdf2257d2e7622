#include "host/core/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "engine/store/atomic_file.hpp"

namespace runner {

namespace {

Failure failure(const std::filesystem::path& file, std::string_view what, int error) {
  return fail(file.string() + ": " + std::string(what) + ": " + std::error_code(error, std::generic_category()).message());
}

// Writes all of it, through short writes and interruptions; 0 or the errno of the failure.
int writeAll(int descriptor, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t count = ::write(descriptor, data, size);
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (count == 0) return EIO;
    data += count;
    size -= static_cast<std::size_t>(count);
  }
  return 0;
}

// A device or a pipe the user named: written in place (renaming over it would replace the
// device node itself).
bool isSpecialFile(const std::filesystem::path& file) {
  struct stat status {};
  return ::stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

}  // namespace

/// A stream buffer over a descriptor that keeps the first write error.
class OutputFile::Buffer final : public std::streambuf {
 public:
  explicit Buffer(int descriptor) : descriptor_(descriptor) { setp(data_, data_ + sizeof data_); }
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    if (error_ == 0) error_ = writeAll(descriptor_, pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(data_, data_ + sizeof data_);
    return error_ == 0 ? 0 : -1;
  }

 private:
  int descriptor_;
  int error_ = 0;
  char data_[1 << 16];
};

OutputFile::OutputFile() : stream_(nullptr) {}

OutputFile::~OutputFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

Result<void> OutputFile::open(const std::filesystem::path& file) {
  file_ = file;
  if (isSpecialFile(file)) {
    descriptor_ = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor_ < 0) return failure(file, "cannot open for writing", errno);
  } else {
    // Named like the atomic writes' temporaries, so that one a crash leaves behind is cleared the
    // same way.
    static std::atomic<unsigned> serial{0};
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    // What writes killed here before left behind goes first.
    removeAbandonedTemporaries(folder);
    temporary_ = folder / ("." + file.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                           std::to_string(1'000'000 + serial++));
    descriptor_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor_ < 0) {
      const int error = errno;
      temporary_.clear();
      return failure(file, "cannot create a file beside it", error);
    }
  }
  buffer_ = std::make_unique<Buffer>(descriptor_);
  stream_.rdbuf(buffer_.get());
  return ok();
}

Result<void> OutputFile::commit() {
  stream_.flush();
  int error = buffer_ ? buffer_->error() : EBADF;
  if (error == 0 && !stream_) error = EIO;
  if (error != 0) return failure(file_, "cannot write", error);
  if (!temporary_.empty() && ::fsync(descriptor_) != 0) return failure(file_, "cannot flush", errno);
  const int descriptor = descriptor_;
  descriptor_ = -1;
  // close may report a deferred write error (on network file systems, for one).
  if (::close(descriptor) != 0) return failure(file_, "cannot close", errno);
  if (!temporary_.empty()) {
    if (::rename(temporary_.c_str(), file_.c_str()) != 0) return failure(file_, "cannot replace", errno);
  }
  committed_ = true;
  return ok();
}

Result<void> writeOutputFile(const std::filesystem::path& file, std::string_view contents) {
  if (!isSpecialFile(file)) return writeFileAtomically(file, contents);
  const int descriptor = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (descriptor < 0) return failure(file, "cannot open for writing", errno);
  if (const int error = writeAll(descriptor, contents.data(), contents.size())) {
    ::close(descriptor);
    return failure(file, "cannot write", error);
  }
  if (::close(descriptor) != 0) return failure(file, "cannot close", errno);
  return ok();
}

}  // namespace runner
