#pragma once
/// Where the game keeps its files on this machine.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace runner {

/// The folder for the game's saved data: $XDG_DATA_HOME/runner, else $HOME/.local/share/runner,
/// else ./runner-data. Reads the environment on each call; creates nothing.
std::filesystem::path defaultDataFolder();

/// defaultDataFolder() for the given variable values (empty means unset). A relative
/// XDG_DATA_HOME is ignored, as the base-directory convention asks.
std::filesystem::path dataFolderFor(std::string_view xdgDataHome, std::string_view home);

/// Creates `folder` and its parents if needed and checks that files can be written in it. Returns
/// nullopt if it is usable, else one line naming the folder and the reason.
std::optional<std::string> ensureFolder(const std::filesystem::path& folder);

}  // namespace runner
