// The engine's scenes and templates: building object trees from blueprints, resolving the fields
// that refer to other objects, activating the result, and loading and tearing down scenes.
#include "engine/engine.hpp"

#include <map>

#include "engine/binding.hpp"
#include "engine/detail/sequence_record.hpp"
#include "engine/gradient.hpp"

namespace runner {

// What one build shares between its steps. buildTree fills it while creating objects, and
// applyFields reads it once they all exist, so a field can refer to an object that is created
// later than its own.
struct Engine::BuildContext {
  struct Pending {
    Component* component;
    const ComponentBlueprint* blueprint;
  };
  std::vector<Pending> pending;
  std::vector<SceneObject*> built;                      // in creation order
  std::map<std::string, SceneObject*, std::less<>> ids;  // ids of this build
  // Null while a scene is built. instantiate sets it, which also tells buildTree to give the
  // objects numbered ids.
  const std::map<std::string, SceneObject*, std::less<>>* sceneIds = nullptr;

  // This build's ids come first, so a reference inside a template reaches the copy's own object
  // even if the scene has one with the same id.
  SceneObject* find(std::string_view id) const {
    if (auto it = ids.find(id); it != ids.end()) return it->second;
    if (sceneIds != nullptr)
      if (auto it = sceneIds->find(id); it != sceneIds->end()) return it->second;
    return nullptr;
  }
};

// Creates an object, its components and then its children, depth first. No hook runs and no field
// value is set yet; applyFields and activate must follow, in that order.
SceneObject& Engine::buildTree(const ObjectBlueprint& bp, SceneObject* parent, BuildContext& ctx) {
  std::string id = bp.id;
  // With createdCount_ at 7, a copy of "door" gets the id "door#8", so several copies of one
  // template can be told apart.
  if (ctx.sceneIds != nullptr) {  // a created copy
    id.push_back('#');
    id += std::to_string(++createdCount_);
  }
  auto owned = std::make_unique<SceneObject>(*this, std::move(id), bp.name);
  SceneObject& o = *owned;
  registerObject(o);
  objects_.push_back(std::move(owned));
  o.tag_ = bp.tag;
  o.layer_ = bp.layer;
  o.activeSelf_ = bp.active;
  o.localPosition_ = bp.position;
  o.localRotation_ = eulerDegrees(bp.rotation);
  o.localScale_ = bp.scale;
  if (parent != nullptr) {
    o.parent_ = parent;
    parent->children_.push_back(&o);
  }
  ctx.built.push_back(&o);
  // Filed under the blueprint's id, not the numbered one, because references in the blueprint use
  // the former. On a duplicate id emplace keeps the first object.
  ctx.ids.emplace(bp.id, &o);
  for (const ComponentBlueprint& cb : bp.components) {
    attachComponent(o, cb.type->create(), *cb.type);
    // The pointer is to the component on the heap, so it outlasts any growth of the object's
    // component vector.
    ctx.pending.push_back({o.components_.back().get(), &cb});
  }
  for (const ObjectBlueprint& child : bp.children) buildTree(child, &o, ctx);
  return o;
}

namespace {
Component* findComponentOfType(SceneObject* o, const TypeInfo& type) {
  return o != nullptr ? o->getComponent(type) : nullptr;
}
}  // namespace

// Writes the blueprint's values into the components through untyped addresses. The field's kind
// must match both the member's real type and the alternative held in the value: std::get throws on
// the wrong alternative, but nothing checks the cast.
void Engine::applyFields(BuildContext& ctx) {
  for (const BuildContext::Pending& p : ctx.pending) {
    Component& c = *p.component;
    for (const FieldValue& v : p.blueprint->values) {
      void* at = v.field->address(c);
      switch (v.field->kind) {
        case FieldKind::Bool: *static_cast<bool*>(at) = std::get<bool>(v.data); break;
        case FieldKind::Int:
        // Enum fields are written through a 32-bit integer pointer, so they need an underlying
        // type of that size.
        case FieldKind::Enum: *static_cast<std::int32_t*>(at) = std::get<std::int32_t>(v.data); break;
        case FieldKind::Float: *static_cast<float*>(at) = std::get<float>(v.data); break;
        case FieldKind::String: *static_cast<std::string*>(at) = std::get<std::string>(v.data); break;
        case FieldKind::Vector2: *static_cast<Vec2*>(at) = std::get<Vec2>(v.data); break;
        case FieldKind::Vector3: *static_cast<Vec3*>(at) = std::get<Vec3>(v.data); break;
        case FieldKind::Rgba: *static_cast<Color*>(at) = std::get<Color>(v.data); break;
        case FieldKind::Layers: *static_cast<LayerMask*>(at) = std::get<LayerMask>(v.data); break;
        case FieldKind::ObjectRef:
          *static_cast<Ref<SceneObject>*>(at) = ctx.find(std::get<ObjectIdValue>(v.data).id);
          break;
        case FieldKind::ComponentRef:
          // The field's own descriptor does the assignment, since the concrete reference type is
          // not known here. It receives null when the id is unknown or the object has no such
          // component.
          v.field->assignComponent(
              at, findComponentOfType(ctx.find(std::get<ObjectIdValue>(v.data).id), v.field->refType()));
          break;
        case FieldKind::TemplateRef:
          *static_cast<AssetRef<ObjectTemplate>*>(at) = std::get<const ObjectTemplate*>(v.data);
          break;
        case FieldKind::SoundRef:
          *static_cast<AssetRef<AudioClip>*>(at) = std::get<const AudioClip*>(v.data);
          break;
        case FieldKind::MaterialRef:
          *static_cast<AssetRef<Material>*>(at) = std::get<const Material*>(v.data);
          break;
        case FieldKind::SpriteRef:
          *static_cast<AssetRef<Sprite>*>(at) = std::get<const Sprite*>(v.data);
          break;
        case FieldKind::ModelRef:
          *static_cast<AssetRef<Model>*>(at) = std::get<const Model*>(v.data);
          break;
        // The gradient is copied, so a component that changes its own leaves the blueprint's
        // shared one as it was.
        case FieldKind::GradientValue:
          *static_cast<Gradient*>(at) = *std::get<std::shared_ptr<const Gradient>>(v.data);
          break;
        case FieldKind::Custom:
          v.field->assignCustom(at, std::get<std::shared_ptr<const void>>(v.data).get());
          break;
        case FieldKind::BindingList: {
          auto& out = *static_cast<std::vector<Binding>*>(at);
          // The list from the data replaces whatever the component's constructor put there.
          out.clear();
          for (const BindingValue& b : std::get<BindingsValue>(v.data).items) {
            Binding binding;
            // A target that cannot be found leaves a null binding in the list rather than dropping
            // the entry.
            binding.target = findComponentOfType(ctx.find(b.id), *b.component);
            binding.method = b.method;
            out.push_back(binding);
          }
          break;
        }
      }
    }
  }
}

void Engine::activate(SceneObject& root) {
  const bool parentActive = root.parent_ == nullptr || root.parent_->activeInHierarchy_;
  applyActivation(root, parentActive);
}

// The order matters: the copy is placed and its references are filled in before activate, so that
// onCreate and onEnable already see both. Observers hear of every object in the copy before its
// first hook runs.
SceneObject& Engine::instantiate(const ObjectTemplate& tmpl, Vec3 position, Quat rotation,
                                 SceneObject* parent) {
  BuildContext ctx;
  ctx.sceneIds = &sceneIds_;
  SceneObject& root = buildTree(tmpl.root, nullptr, ctx);
  root.setName(tmpl.root.name);
  if (parent != nullptr) {
    root.parent_ = parent;
    parent->children_.push_back(&root);
    root.invalidateWorld();
  }
  root.setPosition(position);
  root.setRotation(rotation);
  applyFields(ctx);
  for (SceneObject* o : ctx.built)
    notifyObservers([&](EngineObserver& obs) { obs.objectCreated(*o); });
  activate(root);
  return root;
}

void Engine::loadSceneNow(std::shared_ptr<const SceneBlueprint> scene) {
  // Runs while scene_ still holds the old blueprint, so that outlives the objects built from it.
  tearDownScene();
  scene_ = std::move(scene);
  buildScene(*scene_);
}

// Only notes the name, so a scene's own code can ask for a load while it is running. A later
// request overwrites an earlier one.
void Engine::requestSceneLoad(std::string_view name) { pendingScene_.assign(name); }

void Engine::tearDownScene() {
  // Frees records without looking at their running flag, so this must not be called from inside a
  // sequence: its frame would be destroyed while executing.
  for (auto& chunk : recordChunks_)
    for (std::size_t i = 0; i < kRecordChunk; ++i)
      if (chunk[i].live) freeRecord(&chunk[i]);
  waits_.clear();
  calls_.clear();
  delayedDestroys_.clear();
  // Children are reached both through their parent and through objects_; markDestroyed ignores the
  // second visit.
  for (const auto& o : objects_) markDestroyed(*o);
  sweepDestroyed();
  moved_.clear();
  sceneIds_.clear();
  physicsAccumulator_ = 0.0;
}

void Engine::buildScene(const SceneBlueprint& scene) {
  // Static, so the serial keeps rising across all engines in the process and no two scene builds
  // share one. The first is 1.
  static std::uint64_t lastSerial = 0;  // one thread: the engine's
  sceneSerial_ = ++lastSerial;
  activeSceneName_ = scene.name;
  sky_ = scene.settings.sky;
  time_.fixedDeltaTime = scene.settings.fixedStep;
  if (physics_ != nullptr) physics_->setGravity(scene.settings.gravity);
  BuildContext ctx;
  std::vector<SceneObject*> roots;
  for (const ObjectBlueprint& bp : scene.objects) roots.push_back(&buildTree(bp, nullptr, ctx));
  // Kept after the build so that instantiate can resolve references from a template to scene
  // objects.
  for (const auto& [id, object] : ctx.ids) sceneIds_.emplace(id, object);
  // Objects that name a parent go under it, keeping their data as local placement.
  for (std::size_t i = 0; i < scene.objects.size(); ++i) {
    const ObjectBlueprint& bp = scene.objects[i];
    if (bp.parent.empty()) continue;
    SceneObject* parent = ctx.find(bp.parent);
    if (parent == nullptr) continue;  // the loader rejects this; never reached for loaded data
    SceneObject* child = roots[i];
    child->parent_ = parent;
    parent->children_.push_back(child);
    child->invalidateWorld();
    // No longer a root: activation reaches it through its parent. The entry is emptied, not
    // erased, so that roots and scene.objects keep matching indices.
    roots[i] = nullptr;
  }
  applyFields(ctx);
  notifyObservers([&](EngineObserver& obs) { obs.sceneLoaded(scene); });
  for (SceneObject* o : ctx.built)
    notifyObservers([&](EngineObserver& obs) { obs.objectCreated(*o); });
  // Comes last, so the first hook finds the whole scene built, linked and filled in.
  for (SceneObject* root : roots)
    if (root != nullptr) activate(*root);
}

}  // namespace runner
