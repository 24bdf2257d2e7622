/*
 * Finds the app control under a press by climbing from the element hit, and carries a sound
 * setting to the store, then to the active controls.
 */
#include "host/core/app_controls.hpp"

#include "engine/engine.hpp"
#include "engine/object.hpp"
#include "engine/store/key_value_store.hpp"
#include "engine/ui.hpp"

namespace runner {

AppControl* appControlAt(Engine& engine, Vec2 screen) {
  const EventSystem* events = engine.system<EventSystem>();
  if (events == nullptr) return nullptr;
  for (SceneObject* o = events->elementAt(screen); o != nullptr; o = o->parent()) {
    // Tested before Button and PointerEvents, so an object holding both kinds yields its control.
    if (auto* control = o->getComponent<AppControl>()) return control;
    if (o->getComponent<Button>() != nullptr || o->getComponent<PointerEvents>() != nullptr) return nullptr;
  }
  return nullptr;
}

void setSoundSetting(Engine& engine, bool on) {
  if (KeyValueStore* store = engine.store()) {
    store->setString(kSoundSettingKey, on ? "on" : "off");
    // A failed save only logs a warning; the controls below still show the new setting.
    if (auto saved = store->save(); !saved) engine.log().warning(saved.message());
  }
  for (const auto& object : engine.objects()) {
    if (!object->activeInHierarchy()) continue;
    if (auto* control = object->getComponent<AppControl>(); control != nullptr && control->action() == AppControl::Action::Sound)
      control->showSound(on);
  }
}

}  // namespace runner
