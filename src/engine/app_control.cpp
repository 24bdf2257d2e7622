/*
 * Reads the saved sound setting and writes it on a sound control's label each time that control is
 * enabled.
 */
#include "engine/app_control.hpp"

#include "engine/engine.hpp"
#include "engine/store/key_value_store.hpp"
#include "engine/ui.hpp"

namespace runner {

bool soundSettingOn(const KeyValueStore* store) {
  // Anything but "off" counts as on, including a missing store.
  return store == nullptr || store->getString(kSoundSettingKey, "on") != "off";
}

namespace {
// In the order of Action's values, which action_ holds as numbers.
constexpr const char* kActionNames[] = {"pause", "resume", "sound"};
}  // namespace

void AppControl::describe(Describe<AppControl>& d) {
  d.type("AppControl");
  d.enumField<&AppControl::action_>("action", kActionNames);
  d.field<&AppControl::label_>("label");
  d.field<&AppControl::onText_>("onText");
  d.field<&AppControl::offText_>("offText");
}

void AppControl::showSound(bool on) {
  if (Text* text = label_.get()) text->setText(on ? onText_ : offText_);
}

void AppControl::onEnable() {
  if (action() == Action::Sound) showSound(soundSettingOn(engine().store()));
}

}  // namespace runner
