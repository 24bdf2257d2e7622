/*
 * Each update projects the target's position plus the offset through the main camera and moves
 * this object to that screen point.
 */
#include "hud/screen_space_health_bar.hpp"

#include "engine/rendering.hpp"
#include "engine/ui.hpp"

namespace runner {

void ScreenSpaceHealthBar::describe(Describe<ScreenSpaceHealthBar>& d) {
  d.type("ScreenSpaceHealthBar");
  d.field<&ScreenSpaceHealthBar::target>("target");
  d.field<&ScreenSpaceHealthBar::offset>("offset");
  d.state<&ScreenSpaceHealthBar::rectTransform>("rectTransform");
}

void ScreenSpaceHealthBar::onStart() { rectTransform = getComponent<RectTransform>(); }

void ScreenSpaceHealthBar::onUpdate() {
  const SceneObject* followed = target.get();
  // Checked before the camera, so without a target the element stays put even where there is no
  // main camera.
  if (followed == nullptr) return;
  const Vec3 world = followed->position() + offset;
  const Camera* camera = Camera::main(engine());
  if (camera == nullptr) throw MissingReferenceError("main camera");
  // Screen pixels go straight into the world position: the canvas's world space is the screen.
  const Vec3 screen = camera->worldToScreenPoint(world);
  rectTransform->object().setPosition(screen);
}

}  // namespace runner
