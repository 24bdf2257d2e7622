#pragma once
/// Where the game keeps its files on this machine.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/result.hpp"

namespace runner {

/// The folder for the game's saved data: $XDG_DATA_HOME/runner, else $HOME/.local/share/runner,
/// else ./runner-data. Reads the environment on each call; creates nothing.
std::filesystem::path defaultDataFolder();

/// defaultDataFolder() for the given variable values (empty means unset). A relative
/// XDG_DATA_HOME is ignored, as the base-directory convention asks.
std::filesystem::path dataFolderFor(std::string_view xdgDataHome, std::string_view home);

/// Creates `folder` and its parents if needed and checks that files can be written in it. A
/// failure is one line naming the folder and the reason.
Result<void> ensureFolder(const std::filesystem::path& folder);

/// An exclusive hold on a data folder for as long as the object lives (a lock on the file
/// ".lock" in it, which the system releases when the process ends however it ends), so that two
/// running programs never read and replace the same store and outbox.
class DataFolderLock {
 public:
  DataFolderLock() = default;
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  /// What a call found when it did not fail.
  struct Attempt {
    /// Set when another process holds the folder and it was not waited for: the line saying so,
    /// naming the folder and the holder's process id when known. Unset: the folder is held.
    std::optional<std::string> heldElsewhere;
  };
  /// Takes the folder (which must exist). With `wait` false a folder held by another process is
  /// not waited for (`heldElsewhere` says so). Fails with one line saying why the folder cannot be
  /// locked at all. Once held, a further call holds on and succeeds.
  Result<Attempt> acquire(const std::filesystem::path& folder, bool wait);

 private:
  int descriptor_ = -1;
};

}  // namespace runner
