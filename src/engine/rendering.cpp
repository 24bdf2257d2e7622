#include "engine/rendering.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/world_bounds.hpp"

namespace runner {

// --- Renderer -----------------------------------------------------------------------------------

namespace {
constexpr const char* kMeshNames[] = {"Box", "Sphere", "Capsule", "Cylinder", "Ring", "Plane"};

template <class T>
void unregister(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
}  // namespace

void Renderer::describe(Describe<Renderer>& d) {
  d.type("Renderer");
  d.enumField<&Renderer::mesh_>("mesh", kMeshNames);
  // A model changes what is drawn, not what the game computes: traces of the run stay the same.
  d.drawingField<&Renderer::model_>("model");
  d.drawingField<&Renderer::modelMesh_>("modelMesh");
  d.field<&Renderer::size_>("size", FieldRange{-kLargestSize, kLargestSize});
  d.field<&Renderer::center_>("center", kOffsetRange);
  d.field<&Renderer::shared_>("material");
}

void Renderer::onCreate() { system_ = engine().system<RenderingSystem>(); }

void Renderer::onEnable() {
  if (system_ == nullptr) return;
  system_->addRenderer(*this);
  ++object().shownRenderers_;
  system_->noteMoved(*this);  // filed at the next search, where its object then stands
}

void Renderer::onDisable() {
  if (system_ == nullptr) return;
  system_->removeRenderer(*this);
  --object().shownRenderers_;
  system_->forgetMove(*this);
  system_->grid_.drop(*this);
}

void Renderer::placementChanged() {
  if (system_ != nullptr) system_->noteMoved(*this);
}

void Renderer::fieldEdited(const FieldInfo&) {
  if (object().shownRenderers_ != 0) placementChanged();
}

Mat4 Renderer::modelMatrix() const {
  Mat4 m = object().localToWorld();
  // A model keeps the measures its file gives it, in its object's space.
  if (model_) return m;
  m = glm::translate(m, center_);
  return glm::scale(m, size_);
}

Bounds Renderer::boundsAt(const Mat4& model) const {
  if (const Model* drawn = model_.get()) {
    const Vec3 middle = 0.5f * (drawn->boundsMin + drawn->boundsMax);
    Vec3 half = 0.5f * (drawn->boundsMax - drawn->boundsMin);
    // A skinned model's clips may carry its limbs past its rest bounds: the box that holds it is
    // the cube around them, a quarter larger.
    if (!drawn->skins.empty()) half = Vec3(1.25f * std::max({half.x, half.y, half.z}));
    return placedBounds(glm::translate(model, middle), half);
  }
  // Half the extent of each mesh at size 1 (a capsule is 2 tall, a ring's tube a tenth wide).
  static constexpr float kHalf[][3] = {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 1.0f, 0.5f},
                                       {0.5f, 0.5f, 0.5f}, {0.5f, 0.05f, 0.5f}, {0.5f, 0.0f, 0.5f}};
  const auto kind = static_cast<std::size_t>(mesh_) < std::size(kHalf) ? static_cast<std::size_t>(mesh_) : 0;
  return placedBounds(model, Vec3(kHalf[kind][0], kHalf[kind][1], kHalf[kind][2]));
}

std::int32_t Renderer::modelMeshIndex() const {
  const Model* drawn = model_.get();
  if (drawn == nullptr || modelMesh_.empty()) return -1;
  if (meshOf_ != drawn->serial) {
    meshOf_ = drawn->serial;
    meshIndex_ = drawn->findMesh(modelMesh_);
    // A name the file lacks draws nothing (runner check reports it), rather than every mesh.
    if (meshIndex_ < 0) meshIndex_ = std::numeric_limits<std::int32_t>::max();
  }
  return meshIndex_;
}

Material& Renderer::material() {
  if (!own_) own_ = shared_ ? std::make_unique<Material>(*shared_) : std::make_unique<Material>();
  return *own_;
}

bool Renderer::watchValue(std::string_view key, std::string& out) const {
  const Material* m = drawnMaterial();
  if (m == nullptr || !key.starts_with("material.")) return false;
  const std::string_view property = key.substr(9);
  if (property == "color") {
    out += '[';
    appendFloat(out, m->color.r);
    out += ',';
    appendFloat(out, m->color.g);
    out += ',';
    appendFloat(out, m->color.b);
    out += ',';
    appendFloat(out, m->color.a);
    out += ']';
    return true;
  }
  const PropertyId id = PropertyId::of(property);
  if (!m->hasFloat(id)) return false;
  appendFloat(out, m->getFloat(id));
  return true;
}

// --- Camera -------------------------------------------------------------------------------------

void Camera::describe(Describe<Camera>& d) {
  d.type("Camera");
  // At 0 or 180 degrees the projection divides by zero, and every point on screen is infinite.
  d.field<&Camera::fieldOfView_>("fieldOfView", FieldRange{1.0, 179.0});
  d.field<&Camera::nearClip_>("nearClip");
  d.field<&Camera::farClip_>("farClip");
  d.field<&Camera::isMain_>("isMain");
}

void Camera::onCreate() { system_ = engine().system<RenderingSystem>(); }

void Camera::onEnable() {
  if (system_ != nullptr) system_->cameras_.push_back(this);
}

void Camera::onDisable() {
  if (system_ != nullptr) unregister(system_->cameras_, this);
}

Camera* Camera::main(const Engine& engine) {
  const RenderingSystem* rendering = engine.system<RenderingSystem>();
  if (rendering == nullptr) return nullptr;
  for (Camera* c : rendering->cameras())
    if (c->isMain_) return c;
  return nullptr;
}

Vec3 Camera::worldToScreenPoint(Vec3 world, float screenWidth, float screenHeight) const {
  const Vec3 local = glm::conjugate(object().rotation()) * (world - object().position());
  // Dividing by 0 would put the point at infinity; just in front keeps the numbers finite and
  // the direction right.
  const float depth = local.z != 0.0f ? local.z : 1e-6f;
  const float focal = 1.0f / std::tan(glm::radians(fieldOfView_) * 0.5f);
  const float aspect = screenHeight != 0.0f ? screenWidth / screenHeight : 1.0f;
  const float ndcX = local.x * focal / (aspect * depth);
  const float ndcY = local.y * focal / depth;
  return {(ndcX + 1.0f) * 0.5f * screenWidth, (ndcY + 1.0f) * 0.5f * screenHeight, local.z};
}

Vec3 Camera::worldToScreenPoint(Vec3 world) const {
  const Input& in = engine().input();
  return worldToScreenPoint(world, static_cast<float>(in.screenWidth()), static_cast<float>(in.screenHeight()));
}

Mat4 Camera::viewMatrix() const {
  // The camera's frame has +z forward; GL's eye space looks down −z, so z is mirrored.
  const Mat4 flip = glm::scale(Mat4(1.0f), Vec3(1.0f, 1.0f, -1.0f));
  const Mat4 turn = glm::mat4_cast(glm::conjugate(object().rotation()));
  return flip * turn * glm::translate(Mat4(1.0f), -object().position());
}

Mat4 Camera::projectionMatrix(float aspect) const {
  return glm::perspective(glm::radians(fieldOfView_), aspect, nearClip_, farClip_);
}

// --- RenderingSystem ------------------------------------------------------------------------------

void RenderingSystem::addRenderer(Renderer& r) {
  r.listIndex_ = renderers_.size();
  renderers_.push_back(&r);
}

void RenderingSystem::removeRenderer(Renderer& r) {
  renderers_[r.listIndex_] = nullptr;
  ++renderersHidden_;
  if (renderersHidden_ * 2 >= renderers_.size()) closeRendererGaps();
}

void RenderingSystem::noteMoved(Renderer& r) {
  if (r.moveWaiting_) return;
  r.moveWaiting_ = true;
  r.moveIndex_ = static_cast<std::uint32_t>(moved_.size());
  moved_.push_back(&r);
}

void RenderingSystem::forgetMove(Renderer& r) {
  if (!r.moveWaiting_) return;
  Renderer* last = moved_.back();
  moved_[r.moveIndex_] = last;
  last->moveIndex_ = r.moveIndex_;
  moved_.pop_back();
  r.moveWaiting_ = false;
}

void RenderingSystem::findShown(const ViewVolume& volume, std::vector<const Renderer*>& out) const {
  // In the order they moved: a renderer is filed again where its object now stands.
  for (Renderer* r : moved_) {
    r->moveWaiting_ = false;
    grid_.drop(*r);
    r->bounds_ = r->boundsAt(r->modelMatrix());
    grid_.file(*r);
  }
  moved_.clear();
  grid_.search(volume, out);
}

void RenderingSystem::closeRendererGaps() const {
  std::size_t kept = 0;
  for (Renderer* r : renderers_) {
    if (r == nullptr) continue;
    r->listIndex_ = kept;
    renderers_[kept++] = r;
  }
  renderers_.resize(kept);
  renderersHidden_ = 0;
}

}  // namespace runner
