/*
 * Forwards a behaviour's requests to the engine it belongs to, passing the behaviour along where
 * the engine must know which one asked.
 */
#include "engine/component.hpp"

#include "engine/engine.hpp"

namespace runner {

// engine() dereferences a pointer that starts out null, so a behaviour's constructor must not use
// these helpers; onCreate is the earliest place.
const Time& Behaviour::time() const { return engine().time(); }
const Input& Behaviour::input() const { return engine().input(); }
Log& Behaviour::log() const { return engine().log(); }

void Behaviour::invoke(std::string_view method, float delaySeconds) {
  engine().invoke(*this, method, delaySeconds);
}

void Behaviour::pauseUpdates() { engine().setUpdating(*this, false); }
void Behaviour::resumeUpdates() { engine().setUpdating(*this, true); }

void Behaviour::startSequence(Sequence sequence) { engine().startSequence(*this, std::move(sequence)); }

SceneObject& Behaviour::instantiate(const ObjectTemplate& tmpl, Vec3 position, Quat rotation,
                                    SceneObject* parent) {
  return engine().instantiate(tmpl, position, rotation, parent);
}

// A null target is passed on unchecked.
void Behaviour::destroy(SceneObject* target, float delaySeconds) {
  engine().destroy(target, delaySeconds);
}

void Behaviour::vibrate(float seconds) { engine().reportVibration(object(), seconds); }

}  // namespace runner
