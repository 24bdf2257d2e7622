#include "app/autopilot.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "engine/binding.hpp"
#include "engine/engine.hpp"
#include "engine/object.hpp"
#include "engine/physics.hpp"
#include "engine/ui.hpp"
#include "host/core/host.hpp"
#include "player/player_script.hpp"
#include "stage/game_manager.hpp"

namespace runner {

namespace {

bool bindsMethod(std::span<const Binding> calls, const char* method) {
  for (const Binding& b : calls)
    if (b.method != nullptr && std::strcmp(b.method->name, method) == 0 && !b.target.isMissing()) return true;
  return false;
}

/// The component a control's call reaches, for the first call to `method`.
Component* targetOf(std::span<const Binding> calls, const char* method) {
  for (const Binding& b : calls)
    if (b.method != nullptr && std::strcmp(b.method->name, method) == 0) return b.target.get();
  return nullptr;
}

/// The world box around a box collider, on the world's axes.
void worldBox(const SceneObject& o, const BoxCollider& box, Vec3& lo, Vec3& hi) {
  lo = Vec3(1e30f);
  hi = Vec3(-1e30f);
  for (int corner = 0; corner < 8; ++corner) {
    const Vec3 sign((corner & 1) ? 0.5f : -0.5f, (corner & 2) ? 0.5f : -0.5f, (corner & 4) ? 0.5f : -0.5f);
    const Vec3 p = o.transformPoint(box.center + sign * box.size);
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
}

/// The centre of a UI element's rectangle, in screen pixels.
Vec2 centreOf(const SceneObject& o, float heightFraction = 0.5f) {
  const RectTransform* rect = o.getComponent<RectTransform>();
  if (rect == nullptr) return Vec2(o.position());
  const Vec2 size = rect->size();
  const Vec3 local(rect->rectMin() + Vec2(0.5f * size.x, heightFraction * size.y), 0.0f);
  return Vec2(o.transformPoint(local));
}

bool shown(const Ref<SceneObject>& o) { return o.get() != nullptr && o->activeInHierarchy(); }

/// Frames of the character's past positions kept for the reaction delay (over 4 s at 60 frames
/// per second).
constexpr std::size_t kSightFrames = 256;
/// Seconds over which the wandering aim forgets where it was.
constexpr float kAimWanderSeconds = 0.5f;

}  // namespace

Autopilot::Autopilot(Engine& engine) : Autopilot(engine, Settings{}) {}

Autopilot::Autopilot(Engine& engine, Settings settings) : Autopilot(engine, settings, Skill{}) {}

Autopilot::Autopilot(Engine& engine, Settings settings, Skill skill)
    : engine_(engine), settings_(settings), scale_(settings.initialScale), skill_(skill), random_(skill.seed) {
  if (skill_.reactionSeconds > 0.0f) sightRing_.resize(kSightFrames);
}

void Autopilot::attach(HostCore& host) {
  host.setSource(this);
}

void Autopilot::forgetStage() {
  startControl_.reset();
  restartControl_.reset();
  steeringSurface_.reset();
  character_.reset();
  goalText_.reset();
  ground_.clear();
  walls_.clear();
  obstacles_.clear();
}

bool Autopilot::findStage() {
  forgetStage();
  for (const auto& owned : engine_.objects()) {
    SceneObject& o = *owned;
    if (const Button* button = o.getComponent<Button>()) {
      if (Component* player = targetOf(button->onClick(), "startMove")) {
        startControl_ = &o;
        character_ = &player->object();
      }
      if (bindsMethod(button->onClick(), "ReStart")) restartControl_ = &o;
    }
    if (const PointerEvents* events = o.getComponent<PointerEvents>())
      if (bindsMethod(events->onPointerDown(), "OnButtonDown")) steeringSurface_ = &o;
    if (const BoxCollider* box = o.getComponent<BoxCollider>()) {
      if (o.compareTag("Ground") && !box->isTrigger) {
        Box b{&o, {}, {}};
        worldBox(o, *box, b.min, b.max);
        ground_.push_back(b);
      } else if (o.compareTag("Wall") && !box->isTrigger) {
        Box b{&o, {}, {}};
        worldBox(o, *box, b.min, b.max);
        walls_.push_back(b);
      } else if (o.compareTag("Obstacles")) {
        Box b{&o, {}, {}};
        worldBox(o, *box, b.min, b.max);
        obstacles_.push_back(b);
      }
    }
  }
  if (startControl_.isMissing() || steeringSurface_.isMissing()) return false;
  // The goal text is what the stage shows when the run is won.
  if (const PlayerScript* player = character_->getComponent<PlayerScript>())
    if (const GameManager* stage = player->gameManager.get()) goalText_ = stage->GoalText.get();
  return true;
}

double Autopilot::nextFrameTime(const FrameInput& input) const {
  return engine_.time().timeAsDouble + static_cast<double>(input.deltaTime);
}

void Autopilot::press(FrameInput& input, Vec2 at) {
  pointer_ = at;
  holding_ = true;
  lastPressTime_ = nextFrameTime(input);
  input.addPointer({PointerEvent::Kind::Down, at});
  recording_.add({frame_, ScriptEvent::Kind::Down, at, true});
}

void Autopilot::move(FrameInput& input, Vec2 to) {
  pointer_ = to;
  input.addPointer({PointerEvent::Kind::Move, to});
  recording_.add({frame_, ScriptEvent::Kind::Move, to, true});
}

void Autopilot::release(FrameInput& input) {
  holding_ = false;
  input.addPointer({PointerEvent::Kind::Up, pointer_});
  recording_.add({frame_, ScriptEvent::Kind::Up, {}, false});
}

void Autopilot::drive(FrameInput& input) {
  frame_ = engine_.time().frameCount + 1;
  if (phase_ == Phase::Done) return;

  // A scene change takes every object with it: look for the stage again.
  if (character_.isMissing() || startControl_.isMissing() || steeringSurface_.isMissing()) {
    if (holding_) release(input);
    phase_ = Phase::WaitForStart;
    startShownFrame_ = -1;
    if (!findStage()) return;
  }

  if (phase_ == Phase::Running) {
    if (shown(goalText_)) outcome_ = Outcome::GoalReached;
    else if (shown(restartControl_)) outcome_ = Outcome::Lost;
    if (outcome_ != Outcome::None) {
      if (holding_) release(input);
      phase_ = Phase::Done;
      return;
    }
  }

  const float dt = input.deltaTime;
  switch (phase_) {
    case Phase::WaitForStart: {
      if (!shown(startControl_)) {
        startShownFrame_ = -1;
        return;
      }
      if (startShownFrame_ < 0) startShownFrame_ = frame_;
      const bool looked = static_cast<float>(frame_ - startShownFrame_) * dt >= settings_.settleSeconds;
      const Vec2 at = centreOf(*startControl_);
      const EventSystem* ui = engine_.system<EventSystem>();
      const bool onTop = ui == nullptr || ui->receiverAt(at) == startControl_.get();
      if (looked && onTop && nextFrameTime(input) - lastPressTime_ >= settings_.tapSpacing) {
        press(input, at);
        phase_ = Phase::Starting;
      }
      return;
    }
    case Phase::Starting:
      if (holding_) {
        release(input);  // the click
        return;
      }
      if (!shown(startControl_) && shown(steeringSurface_)) {
        phase_ = Phase::Running;
        runningFrames_ = 0;
        lastX_ = character_->position().x;
        lastDrag_ = 0.0f;
      } else {
        // Refused (the character was not standing yet): look again, then press again.
        phase_ = Phase::WaitForStart;
        startShownFrame_ = frame_;
      }
      return;
    case Phase::Running: {
      const Vec3 at = character_->position();
      const Vec3 seen = sight(at, dt);
      if (dropOutOfFlight(input, seen)) {
        lastX_ = at.x;
        lastDrag_ = 0.0f;
        return;
      }
      steer(input, at, seen);
      return;
    }
    case Phase::Done:
      return;
  }
}

const Autopilot::Box* Autopilot::groundUnder(float x, float z) const {
  const Box* best = nullptr;
  for (const Box& g : ground_) {
    if (!shown(g.object)) continue;
    if (x < g.min.x || x > g.max.x || z < g.min.z || z > g.max.z) continue;
    if (best == nullptr || g.max.y > best->max.y) best = &g;
  }
  return best;
}

float Autopilot::targetX(Vec3 at) const {
  // The ground ahead: of the pieces at the look point, the one that carries the character
  // furthest (a short piece beside a long one is a dead end); over a gap, the first piece
  // beyond it.
  const float look = at.z + settings_.lookAhead;
  const Box* ahead = nullptr;
  bool aheadCovers = false;
  for (const Box& g : ground_) {
    if (!shown(g.object) || g.max.z < look) continue;
    const bool covers = g.min.z <= look;
    bool better = false;
    if (ahead == nullptr) {
      better = true;
    } else if (covers != aheadCovers) {
      better = covers;
    } else if (!covers && g.min.z != ahead->min.z) {
      better = g.min.z < ahead->min.z;
    } else if (g.max.z != ahead->max.z) {
      better = g.max.z > ahead->max.z;
    } else {
      const float d = std::fabs(0.5f * (g.min.x + g.max.x) - at.x);
      better = d < std::fabs(0.5f * (ahead->min.x + ahead->max.x) - at.x);
    }
    if (better) {
      ahead = &g;
      aheadCovers = covers;
    }
  }
  const Box* under = groundUnder(at.x, at.z);
  if (ahead == nullptr) ahead = under;
  if (ahead == nullptr) return at.x;
  float target = 0.5f * (ahead->min.x + ahead->max.x);

  // Obstacles close ahead: stay on the side of each one the character is on until it is passed,
  // and leave its lane by the nearer side when already in it.
  for (const Box& o : obstacles_) {
    if (!shown(o.object)) continue;
    if (o.max.z < at.z - 1.0f || o.min.z > at.z + settings_.obstacleLookAhead) continue;
    const float lo = o.min.x - settings_.obstacleMargin;
    const float hi = o.max.x + settings_.obstacleMargin;
    if (at.x <= lo) {
      target = std::min(target, lo);
    } else if (at.x >= hi) {
      target = std::max(target, hi);
    } else {
      target = (at.x - lo < hi - at.x) ? lo : hi;
    }
  }

  // Never off the piece underfoot on the way there.
  if (under != nullptr) {
    const float lo = under->min.x + settings_.edgeMargin;
    const float hi = under->max.x - settings_.edgeMargin;
    if (lo <= hi) target = std::clamp(target, lo, hi);
  }
  return target;
}

bool Autopilot::dropOutOfFlight(FrameInput& input, Vec3 at) {
  const Box* under = groundUnder(at.x, at.z);
  if (doubleTap_ == DoubleTap::Idle) {
    if (under == nullptr) return false;
    const float height = at.y - under->max.y;
    if (height < 1.5f) droppedThisFlight_ = false;  // down on the ground again
    if (droppedThisFlight_ || height < settings_.dropHeight) return false;
    // High up against a wall is climbing, not flying.
    for (const Box& w : walls_)
      if (shown(w.object) && at.z >= w.min.z - settings_.wallReach && at.z <= w.max.z) return false;
    doubleTap_ = DoubleTap::LiftFinger;
    slowSecondTap_ = skill_.missedDoubleTaps > 0.0f && random_.uniform() < skill_.missedDoubleTaps;
  }
  const bool spaced = nextFrameTime(input) - lastPressTime_ >= settings_.tapSpacing;
  switch (doubleTap_) {
    case DoubleTap::Idle:  // not reached: a double tap under way has left Idle above
      return false;
    case DoubleTap::LiftFinger:  // lift the steering finger; the taps land where it was
      tapAt_ = holding_ ? pointer_ : centreOf(*steeringSurface_, settings_.fingerHeight);
      doubleTap_ = DoubleTap::FirstPress;
      if (holding_) {
        release(input);
        return true;
      }
      [[fallthrough]];
    case DoubleTap::FirstPress:  // the first tap must not pair with the last steering press
      if (!spaced) return true;
      press(input, tapAt_);
      doubleTap_ = DoubleTap::FirstRelease;
      return true;
    case DoubleTap::FirstRelease:
      release(input);
      doubleTap_ = DoubleTap::SecondPress;
      return true;
    case DoubleTap::SecondPress:
      // The second tap pushes the character down; the finger stays to steer. A slow hand puts
      // the finger down again only once the pair no longer counts.
      if (slowSecondTap_ && !spaced) return true;
      press(input, pointer_);
      doubleTap_ = DoubleTap::Idle;
      droppedThisFlight_ = true;
      ++doubleTaps_;
      if (slowSecondTap_) ++missedTaps_;
      return true;
  }
  return false;
}

Vec3 Autopilot::sight(Vec3 at, float dt) {
  const std::int64_t frame = runningFrames_++;
  if (sightRing_.empty()) return at;
  sightRing_[static_cast<std::size_t>(frame) % kSightFrames] = at;
  const auto delay = static_cast<std::int64_t>(std::min(skill_.reactionSeconds / dt + 0.5f, static_cast<float>(kSightFrames - 1)));
  // Before the run has gone on that long, the first sight of it.
  const std::int64_t seenFrame = std::max<std::int64_t>(0, frame - delay);
  return sightRing_[static_cast<std::size_t>(seenFrame) % kSightFrames];
}

float Autopilot::aimOffset(float dt) {
  if (skill_.steerNoise <= 0.0f) return 0.0f;
  // A drift that keeps its standard deviation: each frame keeps the fraction `keep` of the last
  // offset and adds fresh noise of the deviation that makes up the rest.
  const double keep = std::max(0.0, 1.0 - static_cast<double>(dt) / kAimWanderSeconds);
  const double fresh = std::sqrt(1.0 - keep * keep) * static_cast<double>(skill_.steerNoise);
  aimOffset_ = static_cast<float>(keep * static_cast<double>(aimOffset_) + fresh * random_.normal());
  return aimOffset_;
}

void Autopilot::steer(FrameInput& input, Vec3 at, Vec3 seen) {
  // Learn the drag scale from what the last frame's drag did.
  const float moved = at.x - lastX_;
  if (std::fabs(lastDrag_) >= 3.0f && moved * lastDrag_ > 0.0f) {
    const float observed = moved / lastDrag_;
    if (observed > 0.2f * scale_ && observed < 5.0f * scale_) scale_ = 0.5f * (scale_ + observed);
  }
  lastX_ = at.x;
  lastDrag_ = 0.0f;

  const float error = targetX(seen) + aimOffset(input.deltaTime) - at.x;
  const float drag = std::round(std::clamp(settings_.steerGain * error / scale_, -settings_.maxDragPixels,
                                           settings_.maxDragPixels));
  if (drag == 0.0f) return;
  if (!holding_) {
    // A new press too soon after the last one would be a double tap.
    if (nextFrameTime(input) - lastPressTime_ >= settings_.tapSpacing)
      press(input, centreOf(*steeringSurface_, settings_.fingerHeight));
    return;
  }
  const float x = pointer_.x + drag;
  const float edge = 0.05f * static_cast<float>(input.screenWidth);
  if (x < edge || x > static_cast<float>(input.screenWidth) - edge) {
    release(input);  // out of room: lift the finger and put it down again in the middle
    return;
  }
  move(input, Vec2(x, pointer_.y));
  lastDrag_ = drag;
}

}  // namespace runner
