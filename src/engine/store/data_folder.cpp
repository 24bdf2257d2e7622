/*
 * Picks the folder for saved data and makes sure it can be used. The choice itself depends on just
 * the two strings passed in and touches no disk, while a thin wrapper feeds it from the
 * environment. The check then creates the folder and turns a failure into one line of text.
 */
#include "engine/store/data_folder.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace runner {

namespace {

// An unset variable comes out like an empty one.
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

std::optional<std::string> ensureFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return folder.string() + ": cannot create folder: " + error.message();
  if (!std::filesystem::is_directory(folder, error)) {
    return folder.string() + ": exists but is not a folder";
  }
  // access() also reports a read-only file system (EROFS), not only missing permissions.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    // Copied before any string is built, since those calls may change errno.
    const int cause = errno;
    return folder.string() + ": cannot write in folder: " + std::error_code(cause, std::generic_category()).message();
  }
  return std::nullopt;
}

}  // namespace runner
