#include "host/core/data_folder.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace runner {

namespace {

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

}  // namespace

std::filesystem::path dataFolderFor(std::string_view xdgDataHome, std::string_view home) {
  if (!xdgDataHome.empty() && std::filesystem::path(xdgDataHome).is_absolute()) {
    return std::filesystem::path(xdgDataHome) / "runner";
  }
  if (!home.empty()) return std::filesystem::path(home) / ".local" / "share" / "runner";
  return std::filesystem::path(".") / "runner-data";
}

std::filesystem::path defaultDataFolder() {
  return dataFolderFor(environment("XDG_DATA_HOME"), environment("HOME"));
}

Result<void> ensureFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail(folder.string() + ": cannot create folder: " + error.message());
  if (!std::filesystem::is_directory(folder, error)) {
    return fail(folder.string() + ": exists but is not a folder");
  }
  // access() also reports a read-only file system (EROFS), not only missing permissions.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    const int cause = errno;
    return fail(folder.string() + ": cannot write in folder: " + std::error_code(cause, std::generic_category()).message());
  }
  return ok();
}

DataFolderLock::~DataFolderLock() {
  if (descriptor_ >= 0) ::close(descriptor_);  // releases the lock
}

Result<DataFolderLock::Attempt> DataFolderLock::acquire(const std::filesystem::path& folder, bool wait) {
  if (descriptor_ >= 0) return Attempt{};  // held already (a fall-back to another mode of play)
  const std::filesystem::path file = folder / ".lock";
  // The lock file is written (the holder's process id): through a link it would truncate and
  // write whatever file the link names, so a link is refused, as anything but a file of its own.
  const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (descriptor < 0) {
    const int cause = errno;
    if (cause == ELOOP) return fail(file.string() + ": is a link; the lock file must be a file of its own");
    return fail(file.string() + ": cannot open the lock file: " + std::error_code(cause, std::generic_category()).message());
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1) {
    ::close(descriptor);
    return fail(file.string() + (S_ISREG(status.st_mode) ? ": is linked to another name" : ": not a regular file") +
                "; the lock file must be a file of its own");
  }
  while (::flock(descriptor, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
    const int cause = errno;
    if (cause == EINTR) continue;
    std::string holder;
    char buffer[32] = {};
    const ssize_t n = ::pread(descriptor, buffer, sizeof buffer - 1, 0);
    if (n > 0) holder = std::string(buffer, static_cast<std::size_t>(n));
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
    ::close(descriptor);
    if (cause == EWOULDBLOCK)
      return Attempt{folder.string() + ": in use by another runner" + (holder.empty() ? "" : " (process " + holder + ")")};
    return fail(file.string() + ": cannot lock: " + std::error_code(cause, std::generic_category()).message());
  }
  // The holder's process id, for the message another instance shows.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(descriptor, 0) != 0 || ::pwrite(descriptor, pid.data(), pid.size(), 0) < 0) {
    // Only the message of another instance loses its process id.
  }
  descriptor_ = descriptor;
  return Attempt{};
}

}  // namespace runner
