#pragma once
/// A call of a described method on a component, as UI controls hold them (bound in scene data).
#include "engine/component.hpp"
#include "engine/reflect.hpp"

namespace runner {

struct Binding {
  Ref<Component> target;
  const MethodInfo* method = nullptr;
  /// Calls the method; a missing target or a missing reference inside the call is logged.
  void call() const;
};

/// Calls every binding of a list in order.
void callAll(const std::vector<Binding>& bindings);

}  // namespace runner
