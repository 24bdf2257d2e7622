/*
 * Lists the files a scene is built from and notices changes by comparing snapshots of them. The
 * list comes from walking the blueprint's objects, templates and sky; watching it takes a first
 * snapshot of each file, and every due look compares with the last snapshot and replaces it where
 * it differs. Files and snapshots are matched by index, so both lists must be rebuilt together.
 */
#include "host/core/scene_watcher.hpp"

#include <algorithm>
#include <system_error>

#include "engine/assets.hpp"
#include "engine/scene/blueprint.hpp"

namespace runner {
namespace {

void addAssetsOf(const ObjectBlueprint& o, std::vector<std::string>& paths) {
  for (const ComponentBlueprint& c : o.components)
    for (const FieldValue& v : c.values) {
      // A value of another kind makes get_if return null, and the asset pointer it holds may
      // itself be null, so both are tested.
      if (const auto* clip = std::get_if<const AudioClip*>(&v.data); clip && *clip) paths.push_back((*clip)->path);
      if (const auto* material = std::get_if<const Material*>(&v.data); material && *material)
        paths.push_back((*material)->path);
      if (const auto* sprite = std::get_if<const Sprite*>(&v.data); sprite && *sprite) paths.push_back((*sprite)->path);
      if (const auto* model = std::get_if<const Model*>(&v.data); model && *model) {
        paths.push_back((*model)->path);
        paths.insert(paths.end(), (*model)->besideFiles.begin(), (*model)->besideFiles.end());
      }
    }
  for (const ObjectBlueprint& child : o.children) addAssetsOf(child, paths);
}

}  // namespace

std::vector<std::filesystem::path> sceneFiles(const SceneBlueprint& scene, const std::filesystem::path& assetsRoot) {
  std::vector<std::string> paths;
  if (scene.settings.sky != nullptr) paths.push_back(scene.settings.sky->path);
  for (const ObjectBlueprint& o : scene.objects) addAssetsOf(o, paths);
  for (const auto& [id, t] : scene.templates) addAssetsOf(t->root, paths);
  // unique drops only neighbouring repeats, so the sort must come first: b, a, b becomes a, b.
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  std::vector<std::filesystem::path> files{scene.file};
  for (const std::string& p : paths) files.push_back(assetsRoot / p);
  return files;
}

void SceneWatcher::watch(std::vector<std::filesystem::path> files) {
  files_ = std::move(files);
  seen_.clear();
  for (const auto& f : files_) seen_.push_back(look(f));
}

bool SceneWatcher::changed(double now) {
  if (now < nextLook_) return false;
  // Counted from this look, not from the time it was due, so a late call causes no burst: with a
  // period of 0.25, a look at 1.0 makes calls before 1.25 return false.
  nextLook_ = now + period_;
  bool any = false;
  // No early exit: each differing snapshot is updated now, so two files saved together count as
  // one change.
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const Seen s = look(files_[i]);
    if (s == seen_[i]) continue;
    seen_[i] = s;
    any = true;
  }
  return any;
}

SceneWatcher::Seen SceneWatcher::look(const std::filesystem::path& file) {
  std::error_code e;
  Seen s;
  const auto status = std::filesystem::status(file, e);
  // A missing file, or one that is not regular, gives the default snapshot, so it counts as a
  // change once and then compares equal while it stays away.
  if (e || !std::filesystem::is_regular_file(status)) return s;
  s.written = std::filesystem::last_write_time(file, e);
  s.size = std::filesystem::file_size(file, e);
  s.exists = !e;
  return s;
}

}  // namespace runner
