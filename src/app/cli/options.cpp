#include "app/cli/options.hpp"

#include <cstdlib>

#include "engine/store/data_folder.hpp"

namespace runner::cli {

std::filesystem::path findAssets(const std::string& option, const char* argv0) {
  if (!option.empty()) return option;
  if (const char* env = std::getenv("RUNNER_ASSETS"); env != nullptr && *env != '\0') return env;
  std::error_code ec;
  std::filesystem::path at = std::filesystem::weakly_canonical(std::filesystem::path(argv0), ec).parent_path();
  for (int up = 0; up < 6 && !at.empty(); ++up) {
    if (std::filesystem::is_directory(at / "assets" / "scenes", ec)) return at / "assets";
    if (at == at.parent_path()) break;
    at = at.parent_path();
  }
  return "assets";
}

std::filesystem::path findDataFolder(const std::string& option) {
  if (!option.empty()) return option;
  return defaultDataFolder();
}

}  // namespace runner::cli
