#pragma once
/// Particle systems: emission over time and in bursts, a simple emitter shape, and a simulation
/// that the engine steps at the end of each frame. Deterministic: each system draws from its own
/// random stream, seeded from the scene's seed and its object's id.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.hpp"
#include "engine/engine.hpp"
#include "engine/random.hpp"
#include "engine/reflect.hpp"

namespace runner {

class ParticleSimulation;

/// One live particle, in world space.
struct Particle {
  Vec3 position{0.0f};
  Vec3 velocity{0.0f};
  float age = 0.0f;
  float lifetime = 1.0f;
  float size = 1.0f;
  Color color{1, 1, 1, 1};
};

/// Bursts: [{"time": 0, "count": 30}, …], times in seconds from the start of each cycle.
struct ParticleBursts {
  struct Burst {
    float time = 0.0f;
    std::int32_t count = 0;
  };
  std::vector<Burst> items;

  static Result<ParticleBursts> read(const data::Node& json);
  static std::string format(const ParticleBursts& bursts);
};

/// A particle emitter. Playing, it runs cycles of `duration` seconds (repeating when looping),
/// emitting `rateOverTime` particles per second plus its bursts. Stopping ends emission; the
/// particles already out live their lifetimes. A system that is not looping stops emitting at the
/// end of its cycle and stops playing when its last particle dies.
///
/// Particles live in a fixed array of `maxParticles`, made when the object is created; emission
/// beyond it is dropped. Nothing allocates after creation.
class ParticleSystem : public Component {
 public:
  enum class Shape : std::int32_t { Cone, Sphere };
  /// The most particles one system holds (its `maxParticles`), and the most a burst emits.
  static constexpr std::int32_t kMaxParticles = 10000;
  /// The most particles all the systems of one scene file hold, each template's counted once.
  static constexpr std::int64_t kMaxParticlesInFile = 100000;
  /// The most bursts one system lists.
  static constexpr std::size_t kMaxBursts = 32;

  /// Starts playing (a new cycle, unless it is emitting already), with the systems on the
  /// object's children, grandchildren, … when `withChildren`.
  void play(bool withChildren = true);
  /// Ends emission and playing, with the child systems when `withChildren`; live particles go on.
  void stop(bool withChildren = true);
  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return emitting_; }
  /// Not playing and no particle alive.
  bool isStopped() const { return !playing_ && liveCount_ == 0; }
  std::int32_t liveCount() const { return liveCount_; }
  std::span<const Particle> particles() const {
    return {pool_.data(), static_cast<std::size_t>(liveCount_)};
  }

  float rateOverTime() const { return rateOverTime_; }
  /// Particles per second from now on (0: only bursts).
  void setRateOverTime(float rate) { rateOverTime_ = rate; }
  /// The scene's settings, for the renderer and for game code that reads them.
  float duration() const { return duration_; }
  bool looping() const { return looping_; }
  Shape shape() const { return static_cast<Shape>(shape_); }
  float startSize() const { return startSize_; }
  Color startColor() const { return startColor_; }

  /// Advances the particles and the emission by `dt` seconds (the simulation calls it each frame).
  void simulate(float dt);

  static void describe(Describe<ParticleSystem>& d);
  /// "playing", "stopped", "emitting", "liveCount".
  bool watchValue(std::string_view key, std::string& out) const override;

 protected:
  void onCreate() override;
  void onEnable() override;
  /// Hiding clears the particles and stops the system.
  void onDisable() override;

 private:
  void emit(std::int32_t count);
  void emitOver(float from, float to, float seconds);

  // Set in scene data.
  float duration_ = 5.0f;
  bool looping_ = true;
  bool playOnAwake_ = true;
  float startLifetime_ = 5.0f;
  float startSpeed_ = 5.0f;
  float startSize_ = 1.0f;
  Color startColor_{1, 1, 1, 1};
  float gravityModifier_ = 0.0f;
  float rateOverTime_ = 10.0f;
  ParticleBursts bursts_;
  std::int32_t shape_ = static_cast<std::int32_t>(Shape::Cone);
  /// Cone: half-angle in degrees around the object's forward axis.
  float shapeAngle_ = 25.0f;
  /// Cone: radius of its base disc; sphere: its radius.
  float shapeRadius_ = 1.0f;
  std::int32_t maxParticles_ = 256;
  /// Added to every particle's start velocity in world space, whatever the object's rotation
  /// (the air a runner rushes through streams back past it).
  Vec3 worldVelocity_{0.0f};

  // Run-time state.
  bool playing_ = false;
  bool emitting_ = false;
  float cycleTime_ = 0.0f;
  float emitCarry_ = 0.0f;  // fractional particles owed by the rate
  std::int32_t liveCount_ = 0;
  std::vector<Particle> pool_;
  SplitMix64 random_;
  Vec3 gravity_{0.0f, -9.81f, 0.0f};
  ParticleSimulation* simulation_ = nullptr;
};

/// Steps every shown particle system at the end of each frame, in the order they were shown.
class ParticleSimulation final : public EngineSystem {
 public:
  ParticleSimulation() { systems_.reserve(128); }
  void advance(Engine& engine, float deltaTime) override;
  /// The shown systems, in the order they were shown (for a renderer).
  std::span<ParticleSystem* const> systems() const { return systems_; }

 private:
  friend class ParticleSystem;
  std::vector<ParticleSystem*> systems_;
};

}  // namespace runner
