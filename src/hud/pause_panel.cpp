/*
 * Shows one scene object while the app is paused and hides it on resume; an unset panel is
 * skipped.
 */
#include "hud/pause_panel.hpp"

#include "engine/object.hpp"

namespace runner {

void PausePanel::describe(Describe<PausePanel>& d) {
  d.type("PausePanel");
  d.field<&PausePanel::panel>("panel");
}

void PausePanel::onAppPause(bool paused) {
  if (SceneObject* p = panel.get()) p->setActive(paused);
}

}  // namespace runner
