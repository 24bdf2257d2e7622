#pragma once
// Looking up a scene's objects and components by id in tests: a missing one throws, which gtest
// reports as the test's failure with the id, instead of the test dereferencing null.
#include <stdexcept>
#include <string>

#include "engine/engine.hpp"

namespace runner::test {

/// The object with `id` in the engine's scene; throws when there is none.
inline SceneObject& objectIn(Engine& engine, const std::string& id) {
  SceneObject* o = engine.findObject(id);
  if (o == nullptr) throw std::out_of_range("no object \"" + id + "\" in the scene");
  return *o;
}

/// The first `T` on the object with `id`; throws when there is no such object or component.
template <class T>
T& componentIn(Engine& engine, const std::string& id) {
  T* c = objectIn(engine, id).getComponent<T>();
  if (c == nullptr) throw std::out_of_range("object \"" + id + "\" has no such component");
  return *c;
}

}  // namespace runner::test
