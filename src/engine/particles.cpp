/*
 * Reads a particle system's settings from scene data and runs its emission, motion and ageing. The
 * live particles are the first liveCount_ entries of a pool sized in onCreate: emit appends behind
 * them, and simulate closes gaps by moving the last live one down. onCreate has to run before
 * onEnable, which uses the simulation pointer found there to join the list that
 * ParticleSimulation::advance steps. play and stop only set flags and timers; the next simulate
 * call acts on them.
 */
#include "engine/particles.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/data/json.hpp"
#include "engine/world_bounds.hpp"

namespace runner {

// --- Scene data ---------------------------------------------------------------------------------

Result<ParticleBursts> ParticleBursts::read(const data::Node& json) {
  ParticleBursts out;
  using data::NodeKind;
  if (json.kind != NodeKind::Array) {
    return fail("expected a list of bursts [{\"time\": seconds, \"count\": n}, ...]");
  }
  // Every burst is looked at in every frame's emission.
  if (json.items.size() > ParticleSystem::kMaxBursts) return fail("at most " + std::to_string(ParticleSystem::kMaxBursts) + " bursts");
  for (const data::Node& item : json.items) {
    const data::Node* time = item.find("time");
    const data::Node* count = item.find("count");
    // With exactly two members and both names found, no unknown key can slip through. The null
    // tests come before the reads of the same pointers, so their order matters. A time beyond the
    // cycle's duration is accepted, but such a burst never fires.
    if (item.kind != NodeKind::Object || item.members.size() != 2 || time == nullptr ||
        time->kind != NodeKind::Number || time->number < 0 || count == nullptr || !count->integral ||
        count->integer < 0 || count->integer > ParticleSystem::kMaxParticles) {
      return fail("a burst is {\"time\": seconds (0 or more), \"count\": a whole number from 0 to " +
                  std::to_string(ParticleSystem::kMaxParticles) + "}");
    }
    out.items.push_back({static_cast<float>(time->number), static_cast<std::int32_t>(count->integer)});
  }
  return out;
}

std::string ParticleBursts::format(const ParticleBursts& bursts) {
  std::string s = "[";
  for (const Burst& b : bursts.items) {
    // The opening bracket alone has length 1, so a comma goes before each burst except the first.
    if (s.size() > 1) s += ',';
    s += "{\"time\":";
    appendFloat(s, b.time);
    s += ",\"count\":";
    s += std::to_string(b.count);
    s += '}';
  }
  s += ']';
  return s;
}

// --- ParticleSystem -----------------------------------------------------------------------------

namespace {
// Indexed by the value of Shape, so the order must match the enum: 0 is Cone, 1 is Sphere.
constexpr const char* kShapeNames[] = {"Cone", "Sphere"};
// A cycle shorter than this would make the emission loop spin; such durations count as this.
constexpr float kMinDuration = 1e-3f;
// Bounds the emission work of one frame however short the cycle.
constexpr int kMaxCyclesPerStep = 64;
}  // namespace

void ParticleSystem::describe(Describe<ParticleSystem>& d) {
  d.type("ParticleSystem");
  d.field<&ParticleSystem::duration_>("duration");
  d.field<&ParticleSystem::looping_>("looping");
  d.field<&ParticleSystem::playOnAwake_>("playOnAwake");
  d.field<&ParticleSystem::startLifetime_>("startLifetime");
  d.field<&ParticleSystem::startSpeed_>("startSpeed");
  d.field<&ParticleSystem::startSize_>("startSize", kSizeRange);
  d.field<&ParticleSystem::startColor_>("startColor");
  d.field<&ParticleSystem::gravityModifier_>("gravityModifier");
  d.field<&ParticleSystem::rateOverTime_>("rateOverTime", FieldRange{.most = 1e6});
  d.custom<&ParticleSystem::bursts_, ParticleBursts>("bursts");
  d.enumField<&ParticleSystem::shape_>("shape", kShapeNames);
  d.field<&ParticleSystem::shapeAngle_>("shapeAngle");
  d.field<&ParticleSystem::shapeRadius_>("shapeRadius", kSizeRange);
  // The particles' room is made whole when the object is created.
  d.field<&ParticleSystem::maxParticles_>("maxParticles", FieldRange{0, kMaxParticles});
  d.field<&ParticleSystem::worldVelocity_>("worldVelocity");
  d.state<&ParticleSystem::playing_>("playing");
  d.state<&ParticleSystem::emitting_>("emitting");
  d.state<&ParticleSystem::liveCount_>("liveCount");
  d.state<&ParticleSystem::cycleTime_>("cycleTime");
}

void ParticleSystem::onCreate() {
  simulation_ = engine().system<ParticleSimulation>();
  // The clamp keeps a negative count from turning into a huge unsigned size. emit takes its limit
  // from the pool's size, not from maxParticles_.
  pool_.resize(static_cast<std::size_t>(std::max(maxParticles_, 0)));
  // Gravity is copied once, here; without an active scene the default from the class stays.
  if (const SceneBlueprint* scene = engine().activeScene()) gravity_ = scene->settings.gravity;
  // FNV-1a over the object's id, mixed with the scene seed: the same scene gives each system the
  // same stream in every run, and two systems different streams.
  random_ = SplitMix64(hashBytes(object().id()) ^ (static_cast<std::uint64_t>(engine().sceneSeed()) << 32));
}

// Starts only this system, as each child has its own playOnAwake. Because onDisable cleared
// emitting_, showing the object again begins a new cycle.
void ParticleSystem::onEnable() {
  if (simulation_ != nullptr) simulation_->systems_.push_back(this);
  if (playOnAwake_) play(false);
}

// Setting the live count to zero is enough to drop the particles; the pool keeps its memory for
// the next time. Erasing from the list keeps the order of the remaining systems.
void ParticleSystem::onDisable() {
  playing_ = false;
  emitting_ = false;
  liveCount_ = 0;
  if (simulation_ == nullptr) return;
  auto& list = simulation_->systems_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

namespace {
// Walks depth first through everything under the object, but not the object itself. Each component
// is tested, so several systems on one child all get the call.
template <class Fn>
void forEachBelow(SceneObject& object, Fn fn) {
  for (SceneObject* child : object.children()) {
    for (const auto& c : child->components())
      if (auto* ps = componentAs<ParticleSystem>(c.get())) fn(*ps);
    forEachBelow(*child, fn);
  }
}
}  // namespace

void ParticleSystem::play(bool withChildren) {
  // A system that is already emitting keeps its cycle time and carry, so repeated calls do not
  // fire its early bursts again.
  if (!emitting_) {
    cycleTime_ = 0.0f;
    emitCarry_ = 0.0f;
  }
  playing_ = true;
  emitting_ = true;
  // The walk already reaches every level, so the inner call passes false; with true, deeper
  // systems would be started once for each system above them.
  if (withChildren) forEachBelow(object(), [](ParticleSystem& ps) { ps.play(false); });
}

// Live particles are left in place, and simulate keeps moving them until liveCount_ reaches zero;
// only then does isStopped become true.
void ParticleSystem::stop(bool withChildren) {
  playing_ = false;
  emitting_ = false;
  if (withChildren) forEachBelow(object(), [](ParticleSystem& ps) { ps.stop(false); });
}

void ParticleSystem::emit(std::int32_t count) {
  // With 240 of 256 places taken, a request for 30 emits 16 and the other 14 are lost. The limit
  // also keeps the pool index below in range.
  const std::int32_t room = static_cast<std::int32_t>(pool_.size()) - liveCount_;
  count = std::min(count, room);
  if (count <= 0) return;
  const Vec3 origin = object().position();
  const Quat rotation = object().rotation();
  constexpr float kTau = 2.0f * std::numbers::pi_v<float>;
  for (std::int32_t i = 0; i < count; ++i) {
    Vec3 offset(0.0f), direction(0.0f, 0.0f, 1.0f);
    const float phi = kTau * random_.unit();
    if (shape() == Shape::Sphere) {
      // An even height z together with an even angle phi spreads directions evenly over the
      // sphere. The max below guards the square root against a slightly negative rounding result.
      const float z = 2.0f * random_.unit() - 1.0f;
      const float ring = std::sqrt(std::max(0.0f, 1.0f - z * z));
      direction = Vec3(ring * std::cos(phi), ring * std::sin(phi), z);
      // The cube root fills the volume evenly: a draw of 0.125 gives half the radius, and the ball
      // inside that holds an eighth of the volume.
      offset = direction * (shapeRadius_ * std::cbrt(random_.unit()));
    } else {
      // Particles from the rim of the base leave at the full cone angle, those from the centre
      // straight ahead.
      const float s = std::sqrt(random_.unit());
      // The square root above spreads particles evenly over the disc. A draw of 0.25 gives s =
      // 0.5: half the radius and, for a 25 degree cone, a tilt of 12.5 degrees.
      const float tilt = glm::radians(shapeAngle_) * s;
      offset = Vec3(shapeRadius_ * s * std::cos(phi), shapeRadius_ * s * std::sin(phi), 0.0f);
      direction = Vec3(std::sin(tilt) * std::cos(phi), std::sin(tilt) * std::sin(phi), std::cos(tilt));
    }
    Particle& p = pool_[static_cast<std::size_t>(liveCount_++)];
    // Placed in world space once, so later moves of the object do not carry the particle along.
    // The object's scale is not applied.
    p.position = origin + rotation * offset;
    p.velocity = rotation * direction * startSpeed_ + worldVelocity_;
    p.age = 0.0f;
    p.lifetime = startLifetime_;
    p.size = startSize_;
    p.color = startColor_;
  }
}

void ParticleSystem::emitOver(float from, float to, float seconds) {
  // The interval includes its start but not its end, so a burst on the border between two steps
  // fires in just one of them.
  for (const ParticleBursts::Burst& b : bursts_.items)
    if (b.time >= from && b.time < to) emit(b.count);
  // The fraction is carried over so that low rates still emit: at rate 10, a step of 0.25 s owes
  // 2.5, emits 2 and keeps 0.5; the next owes 3 and emits 3.
  emitCarry_ += std::max(rateOverTime_, 0.0f) * seconds;
  const float whole = std::floor(emitCarry_);
  emitCarry_ -= whole;
  // The cap keeps the conversion to a 32-bit integer in range; emit then cuts the count to the
  // free room.
  emit(static_cast<std::int32_t>(std::min(whole, 1e6f)));
}

// Ageing comes before emission, so a new particle stays at its start position with age zero until
// the next step.
void ParticleSystem::simulate(float dt) {
  if (!playing_ && liveCount_ == 0) return;
  // Age and move the live particles; the dead are replaced by the last live one.
  const Vec3 pull = gravity_ * gravityModifier_ * dt;
  for (std::int32_t i = 0; i < liveCount_;) {
    Particle& p = pool_[static_cast<std::size_t>(i)];
    p.age += dt;
    if (p.age >= p.lifetime) {
      // The index stays put, because the particle just moved into this place has not been stepped
      // yet.
      p = pool_[static_cast<std::size_t>(--liveCount_)];
      continue;
    }
    p.velocity += pull;
    p.position += p.velocity * dt;
    ++i;
  }
  // Emission over [cycleTime, cycleTime + dt), split where a cycle ends.
  const float duration = std::max(duration_, kMinDuration);
  float remaining = dt;
  // With duration 1, cycle time 0.75 and a step of 0.5, a looping system emits over 0.75 to 1,
  // then over 0 to 0.25, and ends at 0.25. Time left after the last permitted cycle is dropped.
  for (int cycles = 0; emitting_ && remaining > 0.0f && cycles < kMaxCyclesPerStep; ++cycles) {
    const float left = duration - cycleTime_;
    if (remaining < left) {
      emitOver(cycleTime_, cycleTime_ + remaining, remaining);
      cycleTime_ += remaining;
      break;
    }
    emitOver(cycleTime_, duration, left);
    remaining -= left;
    cycleTime_ = 0.0f;
    if (!looping_) {
      // The time rests at the end of the cycle; play resets it, since emitting_ is now false.
      cycleTime_ = duration;
      emitting_ = false;
    }
  }
  // A finished cycle keeps the system playing until its last particle has died.
  if (playing_ && !emitting_ && liveCount_ == 0) playing_ = false;
}

// Appends to `out` rather than replacing it, and leaves it untouched for an unknown key. The count
// returns early; the other keys share the true or false text at the end.
bool ParticleSystem::watchValue(std::string_view key, std::string& out) const {
  bool value = false;
  if (key == "stopped") {
    value = isStopped();
  } else if (key == "playing") {
    value = playing_;
  } else if (key == "emitting") {
    value = emitting_;
  } else if (key == "liveCount") {
    out += std::to_string(liveCount_);
    return true;
  } else {
    return false;
  }
  out += value ? "true" : "false";
  return true;
}

// --- ParticleSimulation -------------------------------------------------------------------------

void ParticleSimulation::advance(Engine& /*engine*/, float deltaTime) {
  // The list must not change during this loop, since adding or removing a system would invalidate
  // its iterators.
  for (ParticleSystem* ps : systems_) ps->simulate(deltaTime);
}

}  // namespace runner
