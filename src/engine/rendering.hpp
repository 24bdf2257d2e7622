#pragma once
/// What a renderer needs to draw the 3D world: shapes with materials, and cameras. The engine
/// draws nothing itself; the windowed host reads these.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets.hpp"
#include "engine/component.hpp"
#include "engine/engine.hpp"
#include "engine/reflect.hpp"
#include "engine/renderer_grid.hpp"
#include "engine/view_volume.hpp"

namespace runner {

class RenderingSystem;

/// A shape drawn at its object's transform with a material. The scene's material is shared by
/// every renderer that names it; material() gives this renderer its own copy, made on the first
/// request, so that changing it changes this object only.
///
/// A renderer may name a model (a glTF file) instead of a built-in mesh: the model's meshes are
/// drawn with their node transforms and their own materials (base colour and texture), in the
/// object's space with the measures the file gives them (`size` and `center` place built-in
/// shapes only); the renderer's material, when it names one, gives the model its fading (alpha),
/// lighting and dissolve, never its colours. `modelMesh` draws one named mesh of it alone. A
/// skinned model is posed by the Animator on the same object (its states' clips).
class Renderer : public Component {
 public:
  enum class Mesh : std::int32_t { Box, Sphere, Capsule, Cylinder, Ring, Plane };

  Mesh mesh() const { return static_cast<Mesh>(mesh_); }
  /// The model drawn instead of the built-in mesh, or null.
  const Model* model() const { return model_.get(); }
  /// The one mesh of the model drawn ("" for all of them).
  const std::string& modelMesh() const { return modelMesh_; }
  /// That mesh's index in the model (resolved once per model), -1 for all of them; a name the
  /// model lacks gives an index past its meshes, which draws nothing.
  std::int32_t modelMeshIndex() const;
  /// Extent of the shape along the object's own axes, before its scale.
  Vec3 size() const { return size_; }
  /// Where the shape's middle sits in the object's own space (as a collider's centre does).
  Vec3 center() const { return center_; }
  /// The shape's placement: the object's local-to-world, moved by center and scaled by size.
  Mat4 modelMatrix() const;
  /// The box along the world axes that holds the shape placed by `model` (its modelMatrix).
  Bounds boundsAt(const Mat4& model) const;
  /// The box as of the rendering system's last search (RenderingSystem::findShown), which
  /// brings it up to date when the object has moved since.
  const Bounds& bounds() const { return bounds_; }
  /// A mesh, size or centre written other than by its scene data (an inspector's edit): the next
  /// search makes its box again.
  void fieldEdited(const FieldInfo& field) override;
  /// The scene's material (shared), or null.
  const Material* sharedMaterial() const { return shared_.get(); }
  /// This renderer's own material: a copy of the shared one (or a default material), made on the
  /// first call and kept for the renderer's life. The shared material is never changed.
  Material& material();
  /// The material drawn: the own copy once made, else the shared one (null when neither).
  const Material* drawnMaterial() const { return own_ ? own_.get() : shared_.get(); }

  static void describe(Describe<Renderer>& d);
  /// "material.color" and "material.NAME" (a float property) of the drawn material.
  bool watchValue(std::string_view key, std::string& out) const override;

 protected:
  void onCreate() override;
  void onEnable() override;
  void onDisable() override;

 private:
  std::int32_t mesh_ = static_cast<std::int32_t>(Mesh::Box);
  AssetRef<Model> model_;
  std::string modelMesh_;
  mutable std::uint64_t meshOf_ = 0;  // the model's serial modelMeshIndex resolved against
  mutable std::int32_t meshIndex_ = -1;
  Vec3 size_{1.0f};
  Vec3 center_{0.0f};
  AssetRef<Material> shared_;
  std::unique_ptr<Material> own_;
  RenderingSystem* system_ = nullptr;
  std::size_t listIndex_ = 0;  // where this renderer is in the system's list while shown
  // Kept by the rendering system: the box as last placed, where it is filed, whether a move is
  // waiting to be taken in (and where in the list of those).
  enum class Filed : std::uint8_t { No, Column, Wide };
  Bounds bounds_;
  Filed filed_ = Filed::No;
  bool moveWaiting_ = false;
  std::uint32_t gridIndex_ = 0;  // in the grid's wide list
  std::uint32_t moveIndex_ = 0;
  std::int64_t column_ = 0;
  Renderer* columnPrev_ = nullptr;
  Renderer* columnNext_ = nullptr;
  /// The object moved (or was placed anew): its box is to be brought up to date.
  void placementChanged();
  friend class RenderingSystem;
  friend class RendererGrid;
  friend class SceneObject;
};

/// A perspective camera looking along its object's forward (+z) axis, with +y up.
class Camera : public Component {
 public:
  /// Vertical field of view in degrees.
  float fieldOfView() const { return fieldOfView_; }
  /// Flagged as the scene's main camera (see main()).
  bool isMain() const { return isMain_; }

  /// The main camera: the first shown camera flagged isMain (in the order they were shown), or
  /// null. No name lookup; cheap enough for every frame.
  static Camera* main(const Engine& engine);

  /// Where `world` appears on a screen of that size: x and y in pixels from the bottom-left
  /// corner, z the distance from the camera along its forward axis. Points behind the camera go
  /// through the same perspective division (so they come out mirrored, with negative z); a
  /// point in the camera's own plane is taken as just in front of it.
  Vec3 worldToScreenPoint(Vec3 world, float screenWidth, float screenHeight) const;
  /// The same for the host's screen now.
  Vec3 worldToScreenPoint(Vec3 world) const;
  /// World to eye space in the usual GL convention (looking down −z), for a renderer.
  Mat4 viewMatrix() const;
  /// The GL projection for a screen of aspect `width / height`; with viewMatrix it agrees with
  /// worldToScreenPoint.
  Mat4 projectionMatrix(float aspect) const;

  static void describe(Describe<Camera>& d);

 protected:
  void onCreate() override;
  void onEnable() override;
  void onDisable() override;

 private:
  float fieldOfView_ = 60.0f;
  // Distances of the near and far clipping planes, in world units; projectionMatrix uses them.
  float nearClip_ = 0.3f;
  float farClip_ = 1000.0f;
  bool isMain_ = false;
  RenderingSystem* system_ = nullptr;
};

/// Keeps the shown renderers and cameras for the host that draws them (and for Camera::main).
class RenderingSystem final : public EngineSystem {
 public:
  RenderingSystem() {
    renderers_.reserve(1024);
    cameras_.reserve(8);
    moved_.reserve(1024);
  }
  /// Shown renderers and cameras, in the order they were shown.
  std::span<Renderer* const> renderers() const {
    if (renderersHidden_ != 0) closeRendererGaps();
    return renderers_;
  }
  std::span<Camera* const> cameras() const { return cameras_; }
  /// Appends to `out` the shown renderers whose boxes may show in `volume`, having first brought
  /// up to date the box of every renderer whose object moved since the last search. Visits only
  /// the renderers filed around the volume (see RendererGrid), so its cost follows what is in
  /// view, not what is in the scene. The same history gives the same order.
  void findShown(const ViewVolume& volume, std::vector<const Renderer*>& out) const;

 private:
  friend class Renderer;
  friend class Camera;
  void addRenderer(Renderer& r);
  void noteMoved(Renderer& r);
  void forgetMove(Renderer& r);
  /// Leaves a gap where the renderer was, closed on the next read of the list (or once gaps are
  /// half the list): a scene of many pieces going away does not shift the list once per piece.
  void removeRenderer(Renderer& r);
  void closeRendererGaps() const;
  mutable std::vector<Renderer*> renderers_;
  mutable std::size_t renderersHidden_ = 0;
  std::vector<Camera*> cameras_;
  mutable std::vector<Renderer*> moved_;  // shown renderers whose boxes wait to be brought up to date
  mutable RendererGrid grid_;
};

}  // namespace runner
