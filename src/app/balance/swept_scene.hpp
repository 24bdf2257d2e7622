#pragma once
/// The stage's scene at each point of a sweep's grid: the scene file's text with the point's
/// values written in, loaded and checked by the scene loader as the file itself is.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/balance/scene_edit.hpp"
#include "app/balance/sweep.hpp"
#include "engine/result.hpp"

namespace runner {

class SceneLoader;
class TypeRegistry;
struct SceneBlueprint;

class SweptScene {
 public:
  /// `loader` and `grid` must outlive the object.
  SweptScene(SceneLoader& loader, std::filesystem::path file, const SweepGrid& grid)
      : loader_(loader), file_(std::move(file)), grid_(grid) {}

  /// Reads the file and finds where each swept field goes; fails with one line for a field the
  /// scene does not have, or does not let a scene set (`scene` is the file as loaded).
  Result<void> open(const TypeRegistry& types, const SceneBlueprint& scene);

  /// The hash of the file's text, as open() read it.
  std::uint64_t hash() const { return hash_; }

  /// The scene with point p's values, or one line naming the value that does not fit its field
  /// (or the combination, when each value fits alone).
  Result<std::shared_ptr<SceneBlueprint>> load(std::size_t point);

 private:
  Result<FieldPlace> findField(const TypeRegistry& types, const SceneBlueprint& scene, const SweptField& f) const;

  SceneLoader& loader_;
  std::filesystem::path file_;
  const SweepGrid& grid_;
  std::uint64_t hash_ = 0;
  SceneText text_;
  std::vector<FieldPlace> places_;
};

}  // namespace runner
