#pragma once
// Shared option handling of the runner commands.
#include <filesystem>
#include <string>

namespace runner::cli {

/// The assets folder: the --assets option, else $RUNNER_ASSETS, else the first "assets" folder
/// found beside the executable or above it, else "./assets".
std::filesystem::path findAssets(const std::string& option, const char* argv0);

/// The data folder: the --data option, else the user's data folder.
std::filesystem::path findDataFolder(const std::string& option);

}  // namespace runner::cli
