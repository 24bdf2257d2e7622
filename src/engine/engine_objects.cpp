// The engine's objects: creation, components, activation, destruction and the sweep at the end
// of a frame, and the look-up by id or name.
#include "engine/engine.hpp"

#include <algorithm>
#include <limits>

#include "engine/check.hpp"

namespace runner {

void Engine::registerObject(SceneObject& object) {
  // sweepDestroyed releases this slot again before the object is freed.
  object.slot_ = slots_.acquire(&object);
}

SceneObject& Engine::createObject(std::string name) {
  std::string id = name;
  id.push_back('#');
  // The counter is shared with buildTree and only grows, so a second object of the same name gets
  // another id: with createdCount_ at 4, "Coin" becomes "Coin#5".
  id += std::to_string(++createdCount_);
  auto owned = std::make_unique<SceneObject>(*this, std::move(id), name);
  SceneObject& o = *owned;
  registerObject(o);
  objects_.push_back(std::move(owned));
  // Nothing is missed by marking it created here: the object has no components yet, and
  // addComponent calls onCreate itself on an active object.
  o.created_ = true;
  o.refreshActiveInHierarchy(true);
  notifyObservers([&](EngineObserver& obs) { obs.objectCreated(o); });
  return o;
}

// Links the component to its object, engine and type and enters behaviours in the update lists,
// but calls no hook. addComponent runs the hooks right after it; buildTree leaves them to
// activation, once the fields are filled in.
void Engine::attachComponent(SceneObject& object, std::unique_ptr<Component> component,
                             const TypeInfo& type) {
  Component& c = *component;
  c.object_ = &object;
  c.engine_ = this;
  c.type_ = &type;
  c.slot_ = slots_.acquire(&c);
  labelReferences(c);
  object.components_.push_back(std::move(component));
  if (auto* b = componentAs<Behaviour>(&c)) {
    b->active_ = object.activeInHierarchy_;
    // Numbered again from 0, in the same order, before the numbers run out.
    if (nextOrder_ == std::numeric_limits<std::uint32_t>::max()) {
      // Swept behaviours leave gaps in the numbering, so counting only the live ones frees numbers
      // while keeping their relative order.
      nextOrder_ = 0;
      for (Behaviour* earlier : behaviours_) earlier->order_ = nextOrder_++;
    }
    b->order_ = nextOrder_++;
    behaviours_.push_back(b);
    unstarted_.push_back(b);
    updaters_.push_back(b);
    lateUpdaters_.push_back(b);
  }
}

Component& Engine::addComponent(SceneObject& object, const TypeInfo& type) {
  RUNNER_CHECK(type.create != nullptr, "components are added only of types that can be made");
  attachComponent(object, type.create(), type);
  // Refers to the component itself, not to its place in the vector, so it stays valid if onCreate
  // adds further components and the vector grows.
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
  // A root has no parent to hold it back, so it counts as having an active one.
  const bool parentActive = root.parent_ == nullptr || root.parent_->activeInHierarchy_;
  applyActivation(root, parentActive);
}

// Works out the state of one object from its parent's state and its own flags, runs the hooks if
// that changed, then recurses. An object with activeSelf_ set under an inactive parent therefore
// stays inactive until the parent's activation reaches it.
void Engine::applyActivation(SceneObject& object, bool parentActive) {
  const bool was = object.activeInHierarchy_;
  const bool now = parentActive && object.activeSelf_ && !object.destroyPending_;
  if (was != now) {
    object.activeInHierarchy_ = now;
    for (const auto& c : object.components_)
      if (auto* b = componentAs<Behaviour>(c.get())) b->active_ = now;
    if (now) {
      // onCreate goes with the first activation only; later ones call just onEnable.
      const bool first = !object.created_;
      object.created_ = true;
      for (std::size_t i = 0; i < object.components_.size(); ++i) {
        Component& c = *object.components_[i];
        if (first) guarded(c, [&] { c.onCreate(); });
        // Tested for each component, because a hook that just ran may have deactivated the object.
        if (object.activeInHierarchy_) guarded(c, [&] { c.onEnable(); });
      }
    } else {
      for (std::size_t i = 0; i < object.components_.size(); ++i) {
        Component& c = *object.components_[i];
        // A sequence that deactivates its own object is only marked as cancelled here and is freed
        // when its step returns.
        if (auto* b = componentAs<Behaviour>(&c)) endSequencesOf(*b);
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
    // Not yet marked as destroyed, so the object lives on normally until then. At time 10.0 a
    // delay of 1.5 gives a due time of 11.5.
    delayedDestroys_.push_back({Ref<SceneObject>(object), time_.timeAsDouble + delaySeconds});
    return;
  }
  markDestroyed(*object);
}

// Dooms the whole subtree, parents before children. The objects stay in memory, and findObject
// still returns them, until sweepDestroyed runs.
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
    // The list is indexed and its size read on each pass, because a hook may destroy more objects;
    // they join doomed_ and are handled in this same sweep.
    SceneObject& o = *doomed_[i];
    for (auto& c : o.components_) {
      if (auto* b = componentAs<Behaviour>(c.get())) endSequencesOf(*b);
      // An inactive object gets no onDisable here, only onDestroy.
      if (o.activeInHierarchy_) guarded(*c, [&] { c->onDisable(); });
      guarded(*c, [&] { c->onDestroy(); });
    }
    o.activeInHierarchy_ = false;
    for (auto& c : o.components_)
      if (auto* b = componentAs<Behaviour>(c.get())) b->active_ = false;
  }
  // Starts after the hooks of all doomed objects have run, so no slot is released while one of
  // those hooks is still to come.
  for (SceneObject* o : doomed_) {
    notifyObservers([&](EngineObserver& obs) { obs.objectDestroyed(*o); });
    // Only a surviving parent needs its child list corrected; a doomed one is freed along with its
    // list.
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
  // Reads the behaviour's object, so these lists must be purged before objects_ frees the doomed
  // objects below.
  auto doomedBehaviour = [](const Behaviour* b) { return b == nullptr || b->object().destroyPending_; };
  for (auto* list : {&behaviours_, &updaters_, &lateUpdaters_})
    list->erase(std::remove_if(list->begin(), list->end(), doomedBehaviour), list->end());
  unstarted_.erase(std::remove_if(unstarted_.begin(), unstarted_.end(), doomedBehaviour),
                   unstarted_.end());
  // Erasing the owning pointers frees the objects; doomed_ holds dangling pointers from here until
  // it is cleared.
  objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                [](const std::unique_ptr<SceneObject>& o) { return o->destroyPending_; }),
                 objects_.end());
  doomed_.clear();
}

// An id match anywhere wins over a name match, since all ids are tried first. Among equal names
// the earliest object in objects_ is returned, and null if nothing matches.
SceneObject* Engine::findObject(std::string_view idOrName) const {
  for (const auto& o : objects_)
    if (o->id_ == idOrName) return o.get();
  for (const auto& o : objects_)
    if (o->name_ == idOrName) return o.get();
  return nullptr;
}

}  // namespace runner
