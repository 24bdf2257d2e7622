#pragma once
/// SelfDestrou: removes an effect object once its particle system has finished.
#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/reflect.hpp"

namespace runner {

class ParticleSystem;

/// Destroys its own object in the first frame in which the particle system on that object
/// reports stopped (not playing, no particle left). The object must carry a particle system.
class SelfDestrou : public Behaviour {
 public:
  static void describe(Describe<SelfDestrou>& d);

 protected:
  /// Takes the particle system on the same object.
  void onStart() override;
  /// Destroys the object, with no delay, once the system is stopped.
  void onUpdate() override;

 private:
  /// The particle system on the same object; missing until the start step.
  Ref<ParticleSystem> particle;
};

}  // namespace runner
