#include "hud/zone_wall_view.hpp"

#include <algorithm>

#include "player/player_script.hpp"

namespace runner {

void ZoneWallView::describe(Describe<ZoneWallView>& d) {
  d.type("ZoneWallView");
  d.field<&ZoneWallView::wall>("wall");
  d.field<&ZoneWallView::viewCamera>("viewCamera");
  d.field<&ZoneWallView::playerScript>("playerScript");
  d.field<&ZoneWallView::zoneFront>("zoneFront");
  d.field<&ZoneWallView::nearest>("nearest");
  d.field<&ZoneWallView::lowHeight>("lowHeight");
  d.field<&ZoneWallView::fullHeight>("fullHeight");
  d.field<&ZoneWallView::rise>("rise");
  d.field<&ZoneWallView::groundBelow>("groundBelow");
}

void ZoneWallView::onLateUpdate() {
  SceneObject& shape = *wall;
  const bool shown = playerScript->start;
  if (shape.activeSelf() != shown) shape.setActive(shown);
  if (!shown) return;
  const Vec3 zone = object().position();
  const float front = zone.z + zoneFront;
  const SceneObject* camera = viewCamera.get();
  const float inView = camera != nullptr ? camera->position().z + nearest : front;
  // How far the zone's front still has to come to reach the view: 0 once it is in sight.
  const float behind = std::max(inView - front, 0.0f);
  const float low = rise > 0.0f ? std::min(behind / rise, 1.0f) : (behind > 0.0f ? 1.0f : 0.0f);
  const float height = fullHeight + (lowHeight - fullHeight) * low;
  shape.setLocalPosition(Vec3(0.0f, 0.5f * height - groundBelow, std::max(front, inView) - zone.z));
  shape.setLocalScale(Vec3(1.0f, height, 1.0f));
}

}  // namespace runner
