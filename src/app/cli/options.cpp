/*
 * Turns the text of command-line options into folders, file lists and checked numbers for the
 * runner commands. The folder lookups go through their sources in a fixed order and take the first
 * that answers. runInputs builds the list that refuseOutputOverInput compares an output with, so
 * the assets and data folders have to be settled before either is called. Both number readers
 * accept a text only when the whole of it parses and lies in range, and share one wording for a
 * refusal.
 */
#include "app/cli/options.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/core/data_folder.hpp"

namespace runner::cli {

std::filesystem::path findAssets(const std::string& option, const char* argv0) {
  if (!option.empty()) return option;
  if (const char* env = std::getenv("RUNNER_ASSETS"); env != nullptr && *env != '\0') return env;
  std::error_code ec;
  std::filesystem::path at = std::filesystem::weakly_canonical(std::filesystem::path(argv0), ec).parent_path();
  // Looks in the executable's folder and at most five levels above it: for /a/b/bin/runner that is
  // /a/b/bin, /a/b, /a and /.
  for (int up = 0; up < 6 && !at.empty(); ++up) {
    if (std::filesystem::is_directory(at / "assets" / "scenes", ec)) return at / "assets";
    // The root is its own parent, so the climb would only repeat it from here.
    if (at == at.parent_path()) break;
    at = at.parent_path();
  }
  return "assets";
}

std::filesystem::path findDataFolder(const std::string& option) {
  if (!option.empty()) return option;
  return defaultDataFolder();
}

std::vector<std::filesystem::path> runInputs(const std::string& scene, const std::filesystem::path& assets,
                                             const std::string& inputFile, const std::filesystem::path& dataFolder) {
  std::vector<std::filesystem::path> inputs;
  // "Demo" becomes scenes/Demo.json in the assets folder, while "./Demo" and "Demo.json" are taken
  // as paths.
  const bool isPath = scene.find('/') != std::string::npos || scene.ends_with(".json");
  inputs.push_back(isPath ? std::filesystem::path(scene) : assets / "scenes" / (scene + ".json"));
  std::error_code ec;
  // With ec, a folder that cannot be opened gives no entries instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(assets / "scenes", ec))
    if (entry.path().extension() == ".json") inputs.push_back(entry.path());
  if (!inputFile.empty()) inputs.emplace_back(inputFile);
  if (!dataFolder.empty())
    for (const char* kept : {"store.txt", "attribution_outbox.txt", ".lock"}) inputs.push_back(dataFolder / kept);
  return inputs;
}

Result<void> refuseOutputOverInput(const std::string& output, const char* what,
                                   const std::vector<std::filesystem::path>& inputs) {
  if (output.empty() || output == "-") return ok();
  for (const std::filesystem::path& input : inputs) {
    std::error_code ec;
    // The file system decides, so links and other spellings of a path match. An output that does
    // not exist yet compares as false.
    if (std::filesystem::equivalent(output, input, ec))
      return fail(output + ": is one of the run's inputs; " + what + " goes to another file");
  }
  return ok();
}

namespace {
Failure refused(std::string_view option, const std::string& text, const std::string& expected) {
  return fail(std::string(option) + ": expected " + expected + ", got \"" + text + "\"");
}
}  // namespace

Result<std::int64_t> readWholeNumber(std::string_view option, const std::string& text, std::int64_t min,
                                     std::int64_t max) {
  const std::string expected = "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value, 10);
  // Parsing stops at the first character that does not fit: "0x10" reads as 0 with "x10" left
  // over, which at != end refuses. A number too large for 64 bits comes back as an error.
  if (error != std::errc() || at != end || value < min || value > max) return refused(option, text, expected);
  return value;
}

Result<float> readDecimal(std::string_view option, const std::string& text, float min, float max) {
  char range[64];
  std::snprintf(range, sizeof range, "a number from %g to %g", static_cast<double>(min), static_cast<double>(max));
  float value = 0.0f;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
  // from_chars accepts "nan", and both range comparisons are false for it, so only isfinite
  // refuses it.
  if (error != std::errc() || at != end || !std::isfinite(value) || value < min || value > max)
    return refused(option, text, range);
  return value;
}

}  // namespace runner::cli
