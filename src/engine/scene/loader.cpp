#include "engine/scene/loader.hpp"

#include <algorithm>

#include "engine/scene/scene_reader.hpp"
#include "engine/store/atomic_file.hpp"

namespace runner {

using scene_reading::inQuotes;
using scene_reading::Reader;

SceneLoader::SceneLoader(const TypeRegistry& types, std::filesystem::path assetsRoot)
    : types_(types), assets_(std::move(assetsRoot)) {
  assets_.setModelReader(types.modelReader());
}

std::filesystem::path SceneLoader::fileOf(std::string_view name) const {
  return assets_.root() / "scenes" / (std::string(name) + ".json");
}

Result<std::shared_ptr<SceneBlueprint>> SceneLoader::loadText(std::string_view text, const std::string& displayName) {
  std::string stem = std::filesystem::path(displayName).stem().string();
  Reader reader(types_, assets_, displayName, endpointCheck_);
  return reader.read(text, stem);
}

Result<std::shared_ptr<SceneBlueprint>> SceneLoader::loadFile(const std::filesystem::path& file) {
  // Only a regular file within the parser's limit is read: a folder, a device such as /dev/zero
  // or a pipe is refused at once, and a larger file is never read whole.
  Result<std::string> content = readWholeFile(file, data::ParseLimits{}.maxBytes);
  if (!content) return content.failure();
  const std::string& text = *content;
  auto scene = loadText(text, file.string());
  // Scenes are loaded by the name of their file, so a file that names its scene otherwise could
  // never be loaded by that name.
  const std::string stem = file.stem().string();
  if (scene && (*scene)->name != stem) {
    const std::size_t at = text.find("\"scene\"");
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(at, text.size())), '\n');
    return fail(file.string() + ":" + std::to_string(line) + ": scene: the file names the scene " +
                inQuotes((*scene)->name) + ", but scenes load by file name (" + inQuotes(stem) + ")");
  }
  return scene;
}

Result<std::shared_ptr<SceneBlueprint>> SceneLoader::loadNamed(std::string_view name) {
  // Scene names come from data and from the command line: they name a file in the scenes folder
  // and nothing else.
  if (name.empty() || name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
      name == "." || name == "..")
    return fail("\"" + std::string(name) + "\" is not a scene name");
  const std::filesystem::path file = fileOf(name);
  if (!std::filesystem::exists(file)) return fail(file.string() + ": no such scene file");
  auto scene = loadFile(file);
  if (scene && (*scene)->name != name)
    return fail(file.string() + ": the file names the scene \"" + (*scene)->name + "\", not \"" +
                std::string(name) + "\"");
  return scene;
}

Result<std::shared_ptr<const SceneBlueprint>> SceneLoader::load(std::string_view name) {
  auto scene = loadNamed(name);
  if (!scene) return scene.failure();
  return std::shared_ptr<const SceneBlueprint>(std::move(*scene));
}

}  // namespace runner
