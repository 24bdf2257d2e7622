#pragma once
/// PausePanel: shows the pause panel while the app is paused.
#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/reflect.hpp"

namespace runner {

/// On an object that stays shown. The app's pause (the top bar's pause control, a hidden page, a
/// window losing focus) shows `panel`, and the resume hides it again: the host runs no frame in
/// between, so the panel stays on screen until its Resume control is pressed. Recordings and
/// replays see the same pause and resume, and so the same panel.
class PausePanel : public Behaviour {
 public:
  /// The panel: its controls are AppControls, which the host answers while no frame runs.
  Ref<SceneObject> panel;

  static void describe(Describe<PausePanel>& d);

 protected:
  void onAppPause(bool paused) override;
};

}  // namespace runner
