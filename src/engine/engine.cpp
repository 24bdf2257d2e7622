// The engine: construction, systems and observers, and the frame in the order it runs.
#include "engine/engine.hpp"

#include <algorithm>

#include "engine/builtin_types.hpp"
#include "engine/detail/sequence_record.hpp"  // the record chunks are destroyed here

namespace runner {

Engine::Engine(const TypeRegistry& types) : types_(types) {
  // Reserved so that a steady frame's queues never grow.
  waits_.reserve(1024);
  walked_.reserve(1024);
  calls_.reserve(1024);
  physicsEvents_.reserve(256);
  doomed_.reserve(256);
  delayedDestroys_.reserve(256);
  moved_.reserve(256);
  unstarted_.reserve(256);
  installBuiltinSystems(*this);
}

Engine::~Engine() { tearDownScene(); }

void Engine::adoptSystem(std::unique_ptr<EngineSystem> system, const void* kind) {
  systems_.push_back(system.get());
  systemKinds_.push_back(kind);
  ownedSystems_.push_back(std::move(system));
}

void Engine::removeObserver(EngineObserver* observer) {
  RUNNER_CHECK(notifying_ == 0, "observers are removed outside an observer's call");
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
  settle();                       // 8. bodies this frame's code moved into scenery pushed out
  endFrame();                     // 9. effects advance, destroyed objects removed, scene load
}

void Engine::readInput(const FrameInput& in) {
  input_.pressed_ = false;
  input_.screenWidth_ = in.screenWidth;
  input_.screenHeight_ = in.screenHeight;
  for (std::size_t i = 0; i < in.pointerCount; ++i) {
    const PointerEvent& e = in.pointer[i];
    input_.position_ = e.position;
    if (e.kind == PointerEvent::Kind::Down) input_.pressed_ = true;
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

void Engine::settle() {
  // What is drawn stands on what is solid: the bodies this frame's code moved into the scenery
  // come out by position alone before the frame ends, rather than at the next step. The moves are
  // pushed to the physics world here, so the next step starts from them.
  if (physics_ == nullptr || moved_.empty()) return;
  physics_->settle(moved_);
  for (const Ref<SceneObject>& m : moved_)
    if (SceneObject* o = m.get()) o->inMovedList_ = false;
  moved_.clear();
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
    auto* b = componentAs<Behaviour>(receiver->components_[i].get());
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
  // Pauses and resumes asked for since the last frame steps, as one change of the list: the
  // behaviours with a frame step that are not paused, in creation order.
  if (updatesChanged_) {
    updatesChanged_ = false;
    updaters_.clear();
    for (Behaviour* b : behaviours_)
      if (b->hasUpdate_ && b->wantsUpdates_) updaters_.push_back(b);
  }
  // Behaviours made during the steps join the list's end and wait for the next frame's; one asked
  // to step at its place (stepAtItsPlace) joins this frame's, which stepCount_ then counts.
  struct Steps {
    bool& on;
    explicit Steps(bool& flag) : on(flag) { on = true; }
    ~Steps() { on = false; }
  } steps(inFrameSteps_);
  stepCount_ = updaters_.size();
  bool drop = false;
  for (std::size_t i = 0; i < stepCount_; ++i) {
    stepping_ = i;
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

void Engine::setUpdating(Behaviour& b, bool updating) {
  if (b.wantsUpdates_ == updating) return;
  b.wantsUpdates_ = updating;
  updatesChanged_ = true;
}

bool Engine::stepAtItsPlace(Behaviour& b) {
  if (!inFrameSteps_ || !b.started_ || !b.active_ || !b.hasUpdate_) return false;
  if (b.order_ <= updaters_[stepping_]->order_) return false;
  // The list is in creation order: its place is among the steps still to come this frame.
  const auto first = updaters_.begin() + static_cast<std::ptrdiff_t>(stepping_) + 1;
  const auto last = updaters_.begin() + static_cast<std::ptrdiff_t>(stepCount_);
  const auto at = std::lower_bound(first, last, b.order_,
                                   [](const Behaviour* x, std::uint32_t order) { return x->order_ < order; });
  if (at != last && *at == &b) return true;
  updaters_.insert(at, &b);
  ++stepCount_;
  // Rebuilt at the next frame steps from what each behaviour asked for.
  updatesChanged_ = true;
  return true;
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
    sceneLoad_ = ok();
    unloadedScene_.clear();
    Result<std::shared_ptr<const SceneBlueprint>> next =
        sceneSource_ ? sceneSource_->load(name) : fail("no scene source to load from");
    if (next) {
      loadSceneNow(std::move(*next));
    } else {
      sceneLoad_ = next.failure();
      unloadedScene_ = name;
      for (const std::string& e : next.errors())
        log_.error("scene \"" + name + "\" was not loaded: " + e);
    }
  }
}

}  // namespace runner
