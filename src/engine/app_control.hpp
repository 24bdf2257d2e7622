#pragma once
/// Controls that the host answers rather than the game: pausing the app, resuming it, and the
/// sound setting. A press on one never reaches the game (a window or a page turns it into an app
/// pause or resume, which recordings keep as such), so it works while the game's frames are
/// stopped.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/reflect.hpp"

namespace runner {

class KeyValueStore;
class Text;

/// The store key of the sound setting ("on" or "off"; on when missing), kept with the game's
/// other saved data.
inline constexpr std::string_view kSoundSettingKey = "sound";
/// The sound setting in `store` (on without a store).
bool soundSettingOn(const KeyValueStore* store);

/// On a UI element whose Image catches the pointer. The host looks for it under each press
/// (Engine's EventSystem order: the topmost catching element, then up its parents until one has
/// an AppControl, a Button or PointerEvents).
class AppControl : public Component {
 public:
  enum class Action : std::int32_t { Pause, Resume, Sound };
  Action action() const { return static_cast<Action>(action_); }
  /// For the sound control: writes the setting on its label (onText / offText).
  void showSound(bool on);

  static void describe(Describe<AppControl>& d);

 protected:
  /// A sound control shows the store's setting whenever it is shown.
  void onEnable() override;

 private:
  std::int32_t action_ = static_cast<std::int32_t>(Action::Pause);
  Ref<Text> label_;
  std::string onText_ = "Sound: on";
  std::string offText_ = "Sound: off";
};

}  // namespace runner
