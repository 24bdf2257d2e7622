#pragma once
// Shared option handling of the runner commands.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/result.hpp"

namespace runner::cli {

/// The assets folder: the --assets option, else $RUNNER_ASSETS, else the first "assets" folder
/// found beside the executable or above it, else "./assets".
std::filesystem::path findAssets(const std::string& option, const char* argv0);

/// The data folder: the --data option, else the user's data folder.
std::filesystem::path findDataFolder(const std::string& option);

/// A whole number option in decimal digits only ("010" is ten; "0x10", "1e3", "" are refused)
/// from `min` to `max`, or one line naming the option.
Result<std::int64_t> readWholeNumber(std::string_view option, const std::string& text, std::int64_t min,
                                     std::int64_t max);
/// A decimal number option ("0.02", "2e-2"), finite and from `min` to `max` ("nan", "inf" and
/// hexadecimal are refused), or one line naming the option.
Result<float> readDecimal(std::string_view option, const std::string& text, float min, float max);

}  // namespace runner::cli
