#include "engine/engine.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <map>

#include "engine/binding.hpp"
#include "engine/builtin_types.hpp"
#include "engine/detail/sequence_record.hpp"
#include "engine/gradient.hpp"

namespace runner {

namespace {
constexpr std::size_t kRecordChunk = 256;
}

Engine::Engine(const TypeRegistry& types) : types_(types) {
  // Reserved so that a steady frame's queues never grow.
  waits_.reserve(1024);
  calls_.reserve(1024);
  physicsEvents_.reserve(256);
  doomed_.reserve(256);
  delayedDestroys_.reserve(256);
  moved_.reserve(256);
  unstarted_.reserve(256);
  installBuiltinSystems(*this);
}

Engine::~Engine() { tearDownScene(); }

void Engine::adoptSystem(std::unique_ptr<EngineSystem> system) {
  systems_.push_back(system.get());
  ownedSystems_.push_back(std::move(system));
}

void Engine::removeObserver(EngineObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

// --- The frame --------------------------------------------------------------------------------

void Engine::runFrame(const FrameInput& in) {
  readInput(in);                  // 1. pointer, UI routing, app pause / resume
  advanceTime(in);                // 2. deltaTime, time, frameCount
  startNewBehaviours();           // 3. start calls for behaviours not yet started
  runPhysics();                   // 4. fixed steps with contact and trigger handlers
  runUpdates();                   // 5. per-frame steps, creation order
  runSequencesAndDelayedCalls();  // 6. due sequences resume, then due delayed calls run
  runLateUpdates();               // 7. late steps
  endFrame();                     // 8. effects advance, destroyed objects removed, scene load
}

void Engine::readInput(const FrameInput& in) {
  input_.pressed_ = false;
  input_.released_ = false;
  input_.screenWidth_ = in.screenWidth;
  input_.screenHeight_ = in.screenHeight;
  for (std::size_t i = 0; i < in.pointerCount; ++i) {
    const PointerEvent& e = in.pointer[i];
    input_.position_ = e.position;
    if (e.kind == PointerEvent::Kind::Down) {
      input_.pressed_ = true;
      input_.held_ = true;
    } else if (e.kind == PointerEvent::Kind::Up) {
      input_.released_ = true;
      input_.held_ = false;
    }
    for (EngineSystem* s : systems_) s->routePointer(*this, e);
  }
  for (std::size_t i = 0; i < in.appCount; ++i) {
    const bool paused = in.app[i] == AppEvent::Pause;
    const std::size_t n = behaviours_.size();
    for (std::size_t b = 0; b < n; ++b) {
      Behaviour* behaviour = behaviours_[b];
      if (!behaviour->object().activeInHierarchy()) continue;
      guarded(*behaviour, [&] { behaviour->onAppPause(paused); });
    }
  }
}

void Engine::advanceTime(const FrameInput& in) {
  ++time_.frameCount;
  time_.deltaTime = in.deltaTime;
  frameDeltaTime_ = in.deltaTime;
  // A fixed frame time gives time = k × dt exactly (no running sum), so long runs do not drift.
  if (in.fixedRate) {
    time_.timeAsDouble = static_cast<double>(time_.frameCount) * static_cast<double>(in.deltaTime);
  } else {
    time_.timeAsDouble += static_cast<double>(in.deltaTime);
  }
  time_.time = static_cast<float>(time_.timeAsDouble);
  log_.setFrame(time_.frameCount);
}

void Engine::startNewBehaviours() {
  const std::size_t n = unstarted_.size();
  std::size_t keep = 0;
  for (std::size_t i = 0; i < n; ++i) {
    Behaviour* b = unstarted_[i];
    if (b == nullptr) continue;  // destroyed before it started
    if (!b->object().activeInHierarchy()) {
      unstarted_[keep++] = b;  // starts when its object is first shown
      continue;
    }
    b->started_ = true;
    guarded(*b, [&] { b->onStart(); });
  }
  // Behaviours created by the start calls wait for the next frame.
  unstarted_.erase(unstarted_.begin() + static_cast<std::ptrdiff_t>(keep),
                   unstarted_.begin() + static_cast<std::ptrdiff_t>(n));
}

void Engine::runPhysics() {
  if (physics_ == nullptr) return;
  const double step = time_.fixedDeltaTime;
  const int maxSteps = scene_ ? scene_->settings.maxStepsPerFrame : 8;
  physicsAccumulator_ += frameDeltaTime_;
  int steps = 0;
  while (physicsAccumulator_ >= step && steps < maxSteps) {
    physicsAccumulator_ -= step;
    ++steps;
    inPhysics_ = true;
    time_.deltaTime = time_.fixedDeltaTime;  // handlers see the step length as frame time
    physicsEvents_.clear();
    physics_->step(time_.fixedDeltaTime, moved_, physicsEvents_);
    for (const Ref<SceneObject>& m : moved_)
      if (SceneObject* o = m.get()) o->inMovedList_ = false;
    moved_.clear();
    for (const PhysicsEvent& e : physicsEvents_) deliver(e);
    time_.deltaTime = frameDeltaTime_;
    inPhysics_ = false;
  }
  // A frame too long for the step budget drops the remainder rather than spiralling.
  if (steps == maxSteps && physicsAccumulator_ >= step) physicsAccumulator_ = 0.0;
}

void Engine::deliver(const PhysicsEvent& e) {
  SceneObject* receiver = e.receiver.get();
  if (receiver == nullptr || !receiver->activeInHierarchy()) return;
  SceneObject* otherObject = e.otherObject.get();
  Collider* otherCollider = e.otherCollider.get();
  const Contact info{otherObject, otherCollider, e.otherTag, e.otherLayer};
  // Handlers may add or destroy components; walk by index over the count at the start.
  const std::size_t n = receiver->components_.size();
  for (std::size_t i = 0; i < n && i < receiver->components_.size(); ++i) {
    auto* b = dynamic_cast<Behaviour*>(receiver->components_[i].get());
    if (b == nullptr || !b->started_ || !receiver->activeInHierarchy()) continue;
    guarded(*b, [&] {
      switch (e.kind) {
        case PhysicsEvent::Kind::ContactBegin: b->onContactBegin(info); break;
        case PhysicsEvent::Kind::ContactEnd: b->onContactEnd(info); break;
        case PhysicsEvent::Kind::TriggerEnter: b->onTriggerEnter(info); break;
        case PhysicsEvent::Kind::TriggerStay: b->onTriggerStay(info); break;
        case PhysicsEvent::Kind::TriggerExit: b->onTriggerExit(info); break;
      }
    });
  }
}

void Engine::runUpdates() {
  const std::size_t n = updaters_.size();
  bool drop = false;
  for (std::size_t i = 0; i < n; ++i) {
    Behaviour* b = updaters_[i];
    if (!b->started_ || !b->active_) continue;
    guarded(*b, [&] { b->onUpdate(); });
    drop |= !b->hasUpdate_;
  }
  // Behaviours without a frame step of their own leave the list after their first call.
  if (drop)
    updaters_.erase(std::remove_if(updaters_.begin(), updaters_.end(), [](const Behaviour* b) { return !b->hasUpdate_; }),
                    updaters_.end());
}

void Engine::runSequencesAndDelayedCalls() {
  resumeDueSequences();
  runDueCalls();
}

void Engine::runLateUpdates() {
  const std::size_t n = lateUpdaters_.size();
  bool drop = false;
  for (std::size_t i = 0; i < n; ++i) {
    Behaviour* b = lateUpdaters_[i];
    if (!b->started_ || !b->active_) continue;
    guarded(*b, [&] { b->onLateUpdate(); });
    drop |= !b->hasLateUpdate_;
  }
  if (drop)
    lateUpdaters_.erase(std::remove_if(lateUpdaters_.begin(), lateUpdaters_.end(),
                                       [](const Behaviour* b) { return !b->hasLateUpdate_; }),
                        lateUpdaters_.end());
}

void Engine::endFrame() {
  for (EngineSystem* s : systems_) s->advance(*this, frameDeltaTime_);
  // Delayed destructions that are due join this frame's sweep.
  std::size_t keep = 0;
  for (std::size_t i = 0; i < delayedDestroys_.size(); ++i) {
    DelayedDestroy d = delayedDestroys_[i];
    SceneObject* o = d.target.get();
    if (o == nullptr) continue;
    if (time_.timeAsDouble >= d.due) {
      markDestroyed(*o);
    } else {
      delayedDestroys_[keep++] = d;
    }
  }
  delayedDestroys_.resize(keep);
  sweepDestroyed();
  if (!pendingScene_.empty()) {
    std::string name = std::move(pendingScene_);
    pendingScene_.clear();
    sceneLoadErrors_.clear();
    std::shared_ptr<const SceneBlueprint> next =
        sceneSource_ ? sceneSource_->load(name, sceneLoadErrors_) : nullptr;
    if (next) {
      loadSceneNow(std::move(next));
    } else {
      if (sceneSource_ == nullptr) sceneLoadErrors_.push_back("no scene source to load from");
      for (const std::string& e : sceneLoadErrors_)
        log_.error("scene \"" + name + "\" was not loaded: " + e);
    }
  }
}

// --- Sequences and delayed calls ----------------------------------------------------------------

namespace {
SequenceRecord* recordOf(Sequence::Handle h) { return h.promise().record; }
}  // namespace

void Engine::startSequence(Behaviour& owner, Sequence sequence) {
  Sequence::Handle h = sequence.release();
  if (!h) return;
  if (freeRecords_.empty()) {
    recordChunks_.push_back(std::make_unique<SequenceRecord[]>(kRecordChunk));
    SequenceRecord* chunk = recordChunks_.back().get();
    freeRecords_.reserve(freeRecords_.size() + kRecordChunk);
    for (std::size_t i = kRecordChunk; i-- > 0;) freeRecords_.push_back(&chunk[i]);
  }
  SequenceRecord* r = freeRecords_.back();
  freeRecords_.pop_back();
  r->engine = this;
  r->owner = &owner;
  r->root = h;
  r->current = h;
  r->live = true;
  r->cancelled = false;
  h.promise().record = r;
  ++owner.liveSequences_;
  resume(r);
}

void Engine::resume(SequenceRecord* r) {
  r->running = true;
  r->current.resume();
  r->running = false;
  if (r->root.done()) {
    if (std::exception_ptr error = r->root.promise().error) {
      try {
        std::rethrow_exception(error);
      } catch (const MissingReferenceError& e) {
        reportMissing(*r->owner, e);
      }
    }
    freeRecord(r);
  } else if (r->cancelled) {
    freeRecord(r);
  }
}

void Engine::freeRecord(SequenceRecord* r) {
  if (!r->live) return;
  r->live = false;
  ++r->generation;  // pending waits of this record go stale
  --r->owner->liveSequences_;
  Sequence::Handle root = r->root;
  r->root = {};
  r->current = {};
  r->owner = nullptr;
  // Destroying the root frame destroys the nested sequences it is waiting on with it.
  if (root) root.destroy();
  freeRecords_.push_back(r);
}

void Engine::endSequencesOf(Behaviour& behaviour) {
  if (behaviour.liveSequences_ == 0) return;
  for (auto& chunk : recordChunks_) {
    for (std::size_t i = 0; i < kRecordChunk; ++i) {
      SequenceRecord* r = &chunk[i];
      if (!r->live || r->owner != &behaviour) continue;
      if (r->running) {
        r->cancelled = true;  // freed as soon as its running step returns
      } else {
        freeRecord(r);
      }
    }
  }
}

std::size_t Engine::liveSequenceCount() const {
  std::size_t n = 0;
  for (const auto& chunk : recordChunks_)
    for (std::size_t i = 0; i < kRecordChunk; ++i) n += chunk[i].live ? 1 : 0;
  return n;
}

void Engine::waitSeconds(Sequence::Handle h, float seconds) {
  SequenceRecord* r = recordOf(h);
  r->current = h;
  Wait w;
  w.record = r;
  w.generation = r->generation;
  w.due = time_.timeAsDouble + static_cast<double>(seconds);
  waits_.push_back(w);
}

void Engine::waitNextFrame(Sequence::Handle h) {
  SequenceRecord* r = recordOf(h);
  r->current = h;
  Wait w;
  w.record = r;
  w.generation = r->generation;
  w.byFrame = true;
  w.afterFrame = time_.frameCount;
  waits_.push_back(w);
}

void Engine::resumeDueSequences() {
  // Only the waits present when the phase begins are looked at: whatever a resumed sequence
  // asks for now is due in a later frame at the earliest.
  const std::size_t n = waits_.size();
  std::size_t keep = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Wait w = waits_[i];
    if (!w.record->live || w.record->generation != w.generation) continue;  // ended meanwhile
    const bool due = w.byFrame ? time_.frameCount > w.afterFrame : time_.timeAsDouble >= w.due;
    if (due) {
      resume(w.record);
    } else {
      waits_[keep++] = w;
    }
  }
  waits_.erase(waits_.begin() + static_cast<std::ptrdiff_t>(keep),
               waits_.begin() + static_cast<std::ptrdiff_t>(n));
}

void Engine::invoke(Behaviour& target, std::string_view method, float delaySeconds) {
  const MethodInfo* m = target.type().findMethod(method);
  if (m == nullptr) {
    log_.error(target.type().name + " on \"" + target.object().name() + "\": no method \"" +
               std::string(method) + "\" to call");
    return;
  }
  DelayedCall c;
  c.target = &target;
  c.method = m;
  c.due = time_.timeAsDouble + static_cast<double>(delaySeconds);
  calls_.push_back(c);
}

void Engine::runDueCalls() {
  const std::size_t n = calls_.size();
  std::size_t keep = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const DelayedCall c = calls_[i];
    Behaviour* b = c.target.get();
    if (b == nullptr) continue;  // its object was destroyed
    if (time_.timeAsDouble >= c.due) {
      guarded(*b, [&] { c.method->call(*b); });
    } else {
      calls_[keep++] = c;
    }
  }
  calls_.erase(calls_.begin() + static_cast<std::ptrdiff_t>(keep),
               calls_.begin() + static_cast<std::ptrdiff_t>(n));
}

void Engine::reportMissing(const Component& who, const MissingReferenceError& e) {
  std::string line = who.type().name;
  line += " on \"";
  line += who.object().name();
  line += "\": ";
  if (e.label()[0] != '\0') {
    line += "reference \"";
    line += e.label();
    line += "\" is missing (not set, or its object was destroyed)";
  } else {
    line += "a reference is missing (not set, or its object was destroyed)";
  }
  log_.error(line);
}

void Engine::reportSound(const SceneObject& source, const AudioClip& clip) {
  for (EngineObserver* o : observers_) o->soundPlayed(source, clip);
}

// --- Objects ----------------------------------------------------------------------------------

void Engine::registerObject(SceneObject& object) {
  object.slot_ = slots_.acquire(&object);
}

SceneObject& Engine::createObject(std::string name) {
  std::string id = name;
  id.push_back('#');
  id += std::to_string(++createdCount_);
  auto owned = std::make_unique<SceneObject>(*this, std::move(id), name);
  SceneObject& o = *owned;
  registerObject(o);
  objects_.push_back(std::move(owned));
  o.created_ = true;
  o.refreshActiveInHierarchy(true);
  for (EngineObserver* obs : observers_) obs->objectCreated(o);
  return o;
}

void Engine::attachComponent(SceneObject& object, std::unique_ptr<Component> component,
                             const TypeInfo& type) {
  Component& c = *component;
  c.object_ = &object;
  c.engine_ = this;
  c.type_ = &type;
  c.slot_ = slots_.acquire(&c);
  labelReferences(c);
  object.components_.push_back(std::move(component));
  if (auto* b = dynamic_cast<Behaviour*>(&c)) {
    b->active_ = object.activeInHierarchy_;
    behaviours_.push_back(b);
    unstarted_.push_back(b);
    updaters_.push_back(b);
    lateUpdaters_.push_back(b);
  }
}

Component& Engine::addComponent(SceneObject& object, const TypeInfo& type) {
  assert(type.create != nullptr);
  attachComponent(object, type.create(), type);
  Component& c = *object.components_.back();
  if (object.activeInHierarchy()) {
    guarded(c, [&] { c.onCreate(); });
    guarded(c, [&] { c.onEnable(); });
  }
  return c;
}

void Engine::objectMoved(SceneObject& object) {
  object.inMovedList_ = true;
  moved_.push_back(Ref<SceneObject>(&object));
}

void Engine::activeChanged(SceneObject& root) {
  const bool parentActive = root.parent_ == nullptr || root.parent_->activeInHierarchy_;
  applyActivation(root, parentActive);
}

void Engine::applyActivation(SceneObject& object, bool parentActive) {
  const bool was = object.activeInHierarchy_;
  const bool now = parentActive && object.activeSelf_ && !object.destroyPending_;
  if (was != now) {
    object.activeInHierarchy_ = now;
    for (const auto& c : object.components_)
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) b->active_ = now;
    if (now) {
      const bool first = !object.created_;
      object.created_ = true;
      for (std::size_t i = 0; i < object.components_.size(); ++i) {
        Component& c = *object.components_[i];
        if (first) guarded(c, [&] { c.onCreate(); });
        if (object.activeInHierarchy_) guarded(c, [&] { c.onEnable(); });
      }
    } else {
      for (std::size_t i = 0; i < object.components_.size(); ++i) {
        Component& c = *object.components_[i];
        if (auto* b = dynamic_cast<Behaviour*>(&c)) endSequencesOf(*b);
        guarded(c, [&] { c.onDisable(); });
      }
    }
  }
  // Children follow; their own flags decide the rest.
  for (std::size_t i = 0; i < object.children_.size(); ++i)
    applyActivation(*object.children_[i], object.activeInHierarchy_);
}

void Engine::destroy(SceneObject* object, float delaySeconds) {
  if (object == nullptr || object->destroyPending_) return;
  if (delaySeconds > 0.0f) {
    delayedDestroys_.push_back({Ref<SceneObject>(object), time_.timeAsDouble + delaySeconds});
    return;
  }
  markDestroyed(*object);
}

void Engine::markDestroyed(SceneObject& object) {
  if (object.destroyPending_) return;
  object.destroyPending_ = true;
  doomed_.push_back(&object);
  for (SceneObject* child : object.children_) markDestroyed(*child);
}

void Engine::sweepDestroyed() {
  if (doomed_.empty()) return;
  // Components hear of it first, children before nothing else changes.
  for (std::size_t i = 0; i < doomed_.size(); ++i) {
    SceneObject& o = *doomed_[i];
    for (auto& c : o.components_) {
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) endSequencesOf(*b);
      if (o.activeInHierarchy_) guarded(*c, [&] { c->onDisable(); });
      guarded(*c, [&] { c->onDestroy(); });
    }
    o.activeInHierarchy_ = false;
    for (auto& c : o.components_)
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) b->active_ = false;
  }
  for (SceneObject* o : doomed_) {
    for (EngineObserver* obs : observers_) obs->objectDestroyed(*o);
    if (o->parent_ != nullptr && !o->parent_->destroyPending_) {
      auto& siblings = o->parent_->children_;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), o), siblings.end());
    }
    for (auto& c : o->components_) {
      slots_.release(c->slot_);
      c->slot_ = nullptr;
    }
    slots_.release(o->slot_);
    o->slot_ = nullptr;
  }
  auto doomedBehaviour = [](const Behaviour* b) { return b == nullptr || b->object().destroyPending_; };
  for (auto* list : {&behaviours_, &updaters_, &lateUpdaters_})
    list->erase(std::remove_if(list->begin(), list->end(), doomedBehaviour), list->end());
  unstarted_.erase(std::remove_if(unstarted_.begin(), unstarted_.end(), doomedBehaviour),
                   unstarted_.end());
  objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                [](const std::unique_ptr<SceneObject>& o) { return o->destroyPending_; }),
                 objects_.end());
  doomed_.clear();
}

SceneObject* Engine::findObject(std::string_view idOrName) const {
  for (const auto& o : objects_)
    if (o->id_ == idOrName) return o.get();
  for (const auto& o : objects_)
    if (o->name_ == idOrName) return o.get();
  return nullptr;
}

// --- Scenes and templates ---------------------------------------------------------------------

struct Engine::BuildContext {
  struct Pending {
    Component* component;
    const ComponentBlueprint* blueprint;
  };
  std::vector<Pending> pending;
  std::vector<SceneObject*> built;                      // in creation order
  std::map<std::string, SceneObject*, std::less<>> ids;  // ids of this build
  const std::map<std::string, SceneObject*, std::less<>>* sceneIds = nullptr;

  SceneObject* find(std::string_view id) const {
    if (auto it = ids.find(id); it != ids.end()) return it->second;
    if (sceneIds != nullptr)
      if (auto it = sceneIds->find(id); it != sceneIds->end()) return it->second;
    return nullptr;
  }
};

SceneObject& Engine::buildTree(const ObjectBlueprint& bp, SceneObject* parent, BuildContext& ctx) {
  std::string id = bp.id;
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
  ctx.ids.emplace(bp.id, &o);
  for (const ComponentBlueprint& cb : bp.components) {
    attachComponent(o, cb.type->create(), *cb.type);
    ctx.pending.push_back({o.components_.back().get(), &cb});
  }
  for (const ObjectBlueprint& child : bp.children) buildTree(child, &o, ctx);
  return o;
}

namespace {
Component* findComponentOfType(SceneObject* o, const TypeInfo& type) {
  if (o == nullptr) return nullptr;
  for (const auto& c : o->components())
    if (type.isA(*c)) return c.get();
  return nullptr;
}
}  // namespace

void Engine::applyFields(BuildContext& ctx) {
  for (const BuildContext::Pending& p : ctx.pending) {
    Component& c = *p.component;
    for (const FieldValue& v : p.blueprint->values) {
      void* at = v.field->address(c);
      switch (v.field->kind) {
        case FieldKind::Bool: *static_cast<bool*>(at) = std::get<bool>(v.data); break;
        case FieldKind::Int:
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
          v.field->assignComponent(
              at, findComponentOfType(ctx.find(std::get<ObjectIdValue>(v.data).id), v.field->refType()));
          break;
        case FieldKind::TemplateRef:
          *static_cast<Handle<ObjectTemplate>*>(at) = std::get<const ObjectTemplate*>(v.data);
          break;
        case FieldKind::SoundRef:
          *static_cast<Handle<AudioClip>*>(at) = std::get<const AudioClip*>(v.data);
          break;
        case FieldKind::MaterialRef:
          *static_cast<Handle<Material>*>(at) = std::get<const Material*>(v.data);
          break;
        case FieldKind::SpriteRef:
          *static_cast<Handle<Sprite>*>(at) = std::get<const Sprite*>(v.data);
          break;
        case FieldKind::GradientValue:
          *static_cast<Gradient*>(at) = *std::get<std::shared_ptr<const Gradient>>(v.data);
          break;
        case FieldKind::Custom:
          v.field->assignCustom(at, std::get<std::shared_ptr<const void>>(v.data).get());
          break;
        case FieldKind::BindingList: {
          auto& out = *static_cast<std::vector<Binding>*>(at);
          out.clear();
          for (const BindingValue& b : std::get<BindingsValue>(v.data).items) {
            Binding binding;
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
    for (EngineObserver* obs : observers_) obs->objectCreated(*o);
  activate(root);
  return root;
}

void Engine::loadSceneNow(std::shared_ptr<const SceneBlueprint> scene) {
  tearDownScene();
  scene_ = std::move(scene);
  buildScene(*scene_);
}

void Engine::requestSceneLoad(std::string_view name) { pendingScene_.assign(name); }

void Engine::tearDownScene() {
  for (auto& chunk : recordChunks_)
    for (std::size_t i = 0; i < kRecordChunk; ++i)
      if (chunk[i].live) freeRecord(&chunk[i]);
  waits_.clear();
  calls_.clear();
  delayedDestroys_.clear();
  for (const auto& o : objects_) markDestroyed(*o);
  sweepDestroyed();
  moved_.clear();
  sceneIds_.clear();
  physicsAccumulator_ = 0.0;
}

void Engine::buildScene(const SceneBlueprint& scene) {
  static std::uint64_t lastSerial = 0;  // one thread: the engine's
  sceneSerial_ = ++lastSerial;
  activeSceneName_ = scene.name;
  sky_ = scene.settings.sky;
  time_.fixedDeltaTime = scene.settings.fixedStep;
  if (physics_ != nullptr) physics_->setGravity(scene.settings.gravity);
  BuildContext ctx;
  std::vector<SceneObject*> roots;
  for (const ObjectBlueprint& bp : scene.objects) roots.push_back(&buildTree(bp, nullptr, ctx));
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
    roots[i] = nullptr;
  }
  applyFields(ctx);
  for (EngineObserver* obs : observers_) obs->sceneLoaded(scene);
  for (SceneObject* o : ctx.built)
    for (EngineObserver* obs : observers_) obs->objectCreated(*o);
  for (SceneObject* root : roots)
    if (root != nullptr) activate(*root);
}

}  // namespace runner
