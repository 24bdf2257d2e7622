#pragma once
/// Reads scene files, validates them whole against the component descriptions, and turns them
/// into blueprints. A file with any problem is rejected with every problem listed, each naming the
/// file, the line, the object and the field:
///
///   assets/scenes/Proposal3.json:214: object "player": PlayerScript.runSpeed: expected a number, got "fast"
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets.hpp"
#include "engine/engine.hpp"
#include "engine/result.hpp"
#include "engine/scene/blueprint.hpp"

namespace runner {

class SceneLoader final : public SceneSource {
 public:
  /// `assetsRoot` holds scenes/ (NAME.json) and every asset that scenes name.
  SceneLoader(const TypeRegistry& types, std::filesystem::path assetsRoot);

  /// Reads and validates one file: its scene, or every problem found in it.
  Result<std::shared_ptr<SceneBlueprint>> loadFile(const std::filesystem::path& file);
  /// Validates text as if read from a file called `displayName`.
  Result<std::shared_ptr<SceneBlueprint>> loadText(std::string_view text, const std::string& displayName);
  /// The scene of a name: assetsRoot/scenes/NAME.json, which must be a scene name and no path.
  Result<std::shared_ptr<SceneBlueprint>> loadNamed(std::string_view name);
  /// The file of a scene name: assetsRoot/scenes/NAME.json.
  std::filesystem::path fileOf(std::string_view name) const;

  /// SceneSource: loadNamed, for the engine's scene changes.
  Result<std::shared_ptr<const SceneBlueprint>> load(std::string_view name) override;

  AssetStore& assets() { return assets_; }
  const TypeRegistry& types() const { return types_; }

  /// Says why no delivery could use an attribution endpoint (the host's transport knows).
  using EndpointCheck = Result<void> (*)(std::string_view url);
  /// From now on a scene's attribution endpoint must pass `check` too, at its line. Without
  /// one, the loader asks only for an https:// or http:// address without control characters.
  void checkEndpointsWith(EndpointCheck check) { endpointCheck_ = check; }
  EndpointCheck endpointCheck() const { return endpointCheck_; }

 private:
  const TypeRegistry& types_;
  AssetStore assets_;
  EndpointCheck endpointCheck_ = nullptr;
};

}  // namespace runner
