#pragma once
// Shared option handling of the runner commands.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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
/// The files a run reads, so that no output of it overwrites one: the scene it starts with (a
/// file, or the file of a scene name in the assets folder), every scene of the assets folder (the
/// game may load any), the input file when given and, with a data folder, the files it keeps
/// there.
std::vector<std::filesystem::path> runInputs(const std::string& scene, const std::filesystem::path& assets,
                                             const std::string& inputFile, const std::filesystem::path& dataFolder);
/// Refuses an output file (`what`: "the trace", "the recording") that is one of `inputs` by any
/// path or link, in one line naming it; "" and "-" (standard output) are no file.
Result<void> refuseOutputOverInput(const std::string& output, const char* what,
                                   const std::vector<std::filesystem::path>& inputs);

/// A decimal number option ("0.02", "2e-2"), finite and from `min` to `max` ("nan", "inf" and
/// hexadecimal are refused), or one line naming the option.
Result<float> readDecimal(std::string_view option, const std::string& text, float min, float max);

}  // namespace runner::cli
