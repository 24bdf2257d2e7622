#include "engine/store/atomic_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <system_error>

namespace runner {

namespace {

class SystemFileOperations final : public FileOperations {
 public:
  int createExclusive(const std::filesystem::path& file) override {
    return ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  }
  ssize_t write(int descriptor, const char* data, std::size_t size) override {
    return ::write(descriptor, data, size);
  }
  int sync(int descriptor) override { return ::fsync(descriptor); }
  int close(int descriptor) override { return ::close(descriptor); }
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return ::rename(from.c_str(), to.c_str());
  }
  int openFolder(const std::filesystem::path& folder) override {
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  int remove(const std::filesystem::path& file) override { return ::unlink(file.c_str()); }
};

constexpr std::string_view kTemporaryMarker = ".tmp-";

std::string osError(int error) { return std::error_code(error, std::generic_category()).message(); }

Failure failure(const std::filesystem::path& file, std::string_view what, int error) {
  std::string message = file.string();
  message += ": ";
  message += what;
  message += ": ";
  message += osError(error);
  return fail(std::move(message));
}

// ".<target>.tmp-<pid>-<n>": hidden, so a folder listing stays clean, and carrying the writer's
// process id, so a later write can tell an abandoned temporary from one still being written.
std::string temporaryName(std::string_view targetName, pid_t pid, unsigned serial) {
  std::string name = ".";
  name += targetName;
  name += kTemporaryMarker;
  name += std::to_string(pid);
  name += '-';
  name += std::to_string(serial);
  return name;
}

bool parseDigits(std::string_view text, long long& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

// One of our temporaries, read from its name: the file it was to become and the writer's
// process id (-1 when `name` is no temporary of ours).
struct Temporary {
  std::string_view target;
  long long owner = -1;
};

Temporary temporaryOf(std::string_view name) {
  const auto marker = name.rfind(kTemporaryMarker);
  if (name.size() < 2 || name[0] != '.' || marker == std::string_view::npos || marker < 2) return {};
  std::string_view rest = name.substr(marker + kTemporaryMarker.size());
  const auto dash = rest.find('-');
  if (dash == std::string_view::npos) return {};
  long long pid = 0, serial = 0;
  if (!parseDigits(rest.substr(0, dash), pid) || !parseDigits(rest.substr(dash + 1), serial)) return {};
  return {name.substr(1, marker - 1), pid};
}

// Best effort: a temporary that cannot be listed or deleted only costs disk space. A temporary
// of a process that has ended is abandoned; one of this process for `targetName` is a failed
// write's (writes to one file take turns); another of this process may be being written.
void removeStaleTemporaries(const std::filesystem::path& folder, std::string_view targetName,
                            FileOperations& operations) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return;
  const auto self = static_cast<long long>(::getpid());
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    const Temporary t = temporaryOf(name);
    if (t.owner < 0) continue;
    const bool gone = t.owner == self ? t.target == targetName
                                      : ::kill(static_cast<pid_t>(t.owner), 0) == -1 && errno == ESRCH;
    if (gone) operations.remove(entry.path());
  }
}

}  // namespace

Result<std::filesystem::path> keepAside(const std::filesystem::path& file) {
  for (int n = 1; n <= kMostCopiesAside; ++n) {
    std::filesystem::path aside = file;
    aside += n == 1 ? std::string(".corrupt") : ".corrupt." + std::to_string(n);
    std::error_code ec;
    if (std::filesystem::symlink_status(aside, ec).type() != std::filesystem::file_type::not_found) continue;
    // The program holds its data folder alone (DataFolderLock), so the name stays free.
    std::filesystem::rename(file, aside, ec);
    if (ec) return fail(file.string() + ": cannot keep it aside as " + aside.string() + ": " + ec.message());
    return aside;
  }
  return fail(file.string() + ": not kept aside: " + std::to_string(kMostCopiesAside) + " damaged copies are there already");
}

void removeAbandonedTemporaries(const std::filesystem::path& folder) {
  removeStaleTemporaries(folder.empty() ? std::filesystem::path(".") : folder, {}, systemFileOperations());
}

FileOperations& systemFileOperations() {
  static SystemFileOperations operations;
  return operations;
}

Result<void> writeFileAtomically(const std::filesystem::path& file, std::string_view contents) {
  return writeFileAtomically(file, contents, systemFileOperations());
}

Result<void> writeFileAtomically(const std::filesystem::path& file, std::string_view contents,
                                 FileOperations& operations) {
  const std::string targetName = file.filename().string();
  if (targetName.empty() || targetName == "." || targetName == "..") {
    return fail(file.string() + ": not a file name");
  }
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";

  removeStaleTemporaries(folder, targetName, operations);

  // The serial makes names unique within the process, the process id across processes; a name
  // that still exists (a leftover of a reused process id) is skipped.
  static std::atomic<unsigned> nextSerial{0};
  std::filesystem::path temporary;
  int descriptor = -1;
  int error = 0;
  for (int attempt = 0; attempt < 64; ++attempt) {
    temporary = folder / temporaryName(targetName, ::getpid(), nextSerial++);
    descriptor = operations.createExclusive(temporary);
    error = errno;
    if (descriptor >= 0 || error != EEXIST) break;
  }
  if (descriptor < 0) return failure(file, "cannot create temporary file " + temporary.string(), error);

  // From here on a failure deletes the temporary, so that only a crash can leave one behind.
  auto abandon = [&](std::string_view what, int cause, bool isOpen) {
    if (isOpen) operations.close(descriptor);
    operations.remove(temporary);
    return failure(file, what, cause);
  };

  std::size_t written = 0;
  while (written < contents.size()) {
    const ssize_t count = operations.write(descriptor, contents.data() + written, contents.size() - written);
    if (count < 0) {
      error = errno;
      if (error == EINTR) continue;
      return abandon("cannot write temporary file " + temporary.string(), error, true);
    }
    // A regular file never takes zero bytes of a non-empty write; treat it as a failing device
    // rather than spin.
    if (count == 0) return abandon("cannot write temporary file " + temporary.string(), EIO, true);
    written += static_cast<std::size_t>(count);
  }
  if (operations.sync(descriptor) != 0) {
    error = errno;
    return abandon("cannot flush temporary file " + temporary.string(), error, true);
  }
  // close may report a deferred write error (on network file systems, for one), so it is checked.
  if (operations.close(descriptor) != 0) {
    error = errno;
    return abandon("cannot close temporary file " + temporary.string(), error, false);
  }
  if (operations.rename(temporary, file) != 0) {
    error = errno;
    return abandon("cannot replace the file with " + temporary.string(), error, false);
  }

  // The new content is in place; syncing the folder makes the rename itself survive a power cut.
  const int folderDescriptor = operations.openFolder(folder);
  if (folderDescriptor < 0) return failure(file, "replaced, but cannot open folder to flush it", errno);
  // Some file systems cannot sync a folder (EINVAL); there the rename is as durable as it gets.
  if (operations.sync(folderDescriptor) != 0 && errno != EINVAL) {
    error = errno;
    operations.close(folderDescriptor);
    return failure(file, "replaced, but cannot flush its folder", error);
  }
  if (operations.close(folderDescriptor) != 0) {
    return failure(file, "replaced, but cannot close its folder", errno);
  }
  return ok();
}

Result<std::string> readWholeFile(const std::filesystem::path& file, std::size_t maxBytes) {
  std::string out;
  // Non-blocking, so that opening a pipe with no writer returns at once; the type check below
  // then refuses it.
  const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return failure(file, "cannot open for reading", errno);
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    const int error = errno;
    ::close(descriptor);
    return failure(file, "cannot read", error);
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return fail(file.string() + (S_ISDIR(status.st_mode) ? ": is a folder, not a file" : ": not a regular file"));
  }
  auto tooLarge = [&] {
    ::close(descriptor);
    return fail(file.string() + ": larger than " + std::to_string(maxBytes) + " bytes");
  };
  if (static_cast<std::uintmax_t>(status.st_size) > maxBytes) return tooLarge();
  out.reserve(static_cast<std::size_t>(status.st_size));
  char buffer[16384];
  for (;;) {
    const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(descriptor);
      return failure(file, "cannot read", error);
    }
    if (count == 0) break;
    // The file may grow while it is read; the bound holds all the same.
    if (out.size() + static_cast<std::size_t>(count) > maxBytes) return tooLarge();
    out.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(descriptor);
  return out;
}

}  // namespace runner
