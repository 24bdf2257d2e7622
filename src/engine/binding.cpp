/*
 * Looks up a binding's target at call time and runs its method inside that component's engine's
 * guarded().
 */
#include "engine/binding.hpp"

#include "engine/engine.hpp"

namespace runner {

void Binding::call() const {
  Component* c = target.get();
  if (c == nullptr || method == nullptr) return;
  c->engine().guarded(*c, [&] { method->call(*c); });
}

void callAll(const std::vector<Binding>& bindings) {
  for (const Binding& b : bindings) b.call();
}

}  // namespace runner
