#pragma once
/// Live editing: notices when the files a running scene was built from change on disk. The
/// clock is the caller's (the platform's, or a test's), so polling is paced without a thread.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace runner {

struct SceneBlueprint;

/// The files a scene was built from: its own file and every material, sprite and sound it (or a
/// template in it, or its settings) names, each once.
std::vector<std::filesystem::path> sceneFiles(const SceneBlueprint& scene, const std::filesystem::path& assetsRoot);

class SceneWatcher {
 public:
  /// Looks at the files every `period` seconds of the caller's clock.
  explicit SceneWatcher(double period = 0.25) : period_(period) {}
  /// Watches these files from now on; their state now counts as seen.
  void watch(std::vector<std::filesystem::path> files);
  /// At most once a period: whether any watched file changed (written, replaced, removed or
  /// created again) since it was last seen. A change counts once.
  bool changed(double now);
  const std::vector<std::filesystem::path>& files() const { return files_; }

 private:
  struct Seen {
    bool exists = false;
    std::filesystem::file_time_type written{};
    std::uintmax_t size = 0;
    friend bool operator==(const Seen&, const Seen&) = default;
  };
  static Seen look(const std::filesystem::path& file);

  double period_;
  double nextLook_ = -1.0;
  std::vector<std::filesystem::path> files_;
  std::vector<Seen> seen_;
};

}  // namespace runner
