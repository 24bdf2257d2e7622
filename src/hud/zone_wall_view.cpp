/*
 * Places and sizes the zone's wall each late update, and tints the warning images by how near the
 * zone's front is to the character. The distance from the front to the nearest visible depth
 * decides whether the wall shows, how tall it is and where it stands.
 */
#include "hud/zone_wall_view.hpp"

#include <algorithm>
#include <cmath>

#include "engine/object.hpp"
#include "engine/time.hpp"
#include "engine/ui.hpp"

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
  d.field<&ZoneWallView::hideBeyond>("hideBeyond");
  d.field<&ZoneWallView::warning>("warning");
  d.field<&ZoneWallView::warnWithin>("warnWithin");
  d.field<&ZoneWallView::warningAlpha>("warningAlpha");
  d.field<&ZoneWallView::pulseRate>("pulseRate");
}

void ZoneWallView::onLateUpdate() {
  SceneObject& shape = *wall;
  const bool running = playerScript->start;
  const Vec3 zone = object().position();
  const float front = zone.z + zoneFront;
  const SceneObject* camera = viewCamera.get();
  // Without a camera the front counts as in view, so `behind` is 0.
  const float inView = camera != nullptr ? camera->position().z + nearest : front;
  // How far the zone's front still has to come to reach the view: 0 once it is in sight.
  const float behind = std::max(inView - front, 0.0f);
  // The warning grows as the zone's front closes on the character, and pulses on game time.
  float alpha = 0.0f;
  if (running && warnWithin > 0.0f) {
    const float gap = playerScript->object().position().z - front;
    // With `warnWithin` 20, a gap of 5 gives 0.75; a front past the character is held at 1.
    const float closeness = clamp01(1.0f - gap / warnWithin);
    // A triangle wave: plain arithmetic, so every build traces the same colours.
    const float p = 2.0f * pulseRate * time().time;
    // The wave goes 0, 1, 0 as p grows by 2, once per 1 / `pulseRate` seconds, so the pulse stays
    // between 0.65 and 1.
    const float wave = 1.0f - std::fabs(p - 2.0f * std::floor(0.5f * p) - 1.0f);
    const float pulse = 0.65f + 0.35f * wave;
    alpha = warningAlpha * closeness * pulse;
  }
  tintWarning(alpha);
  const bool shown = running && (hideBeyond <= 0.0f || behind < hideBeyond);
  if (shape.activeSelf() != shown) shape.setActive(shown);
  if (!shown) return;
  // With `rise` 10, a front 5 behind gives 0.5, a height midway between low and full.
  const float low = rise > 0.0f ? std::min(behind / rise, 1.0f) : (behind > 0.0f ? 1.0f : 0.0f);
  const float height = fullHeight + (lowHeight - fullHeight) * low;
  // Raising the centre by half the height keeps the foot of a centred, unit-high shape at
  // -`groundBelow`.
  shape.setLocalPosition(Vec3(0.0f, 0.5f * height - groundBelow, std::max(front, inView) - zone.z));
  shape.setLocalScale(Vec3(1.0f, height, 1.0f));
}

// No update runs while disabled, so the tint is cleared here.
void ZoneWallView::onDisable() { tintWarning(0.0f); }

void ZoneWallView::tintWarning(float alpha) {
  SceneObject* edges = warning.get();
  if (edges == nullptr) return;
  for (SceneObject* child : edges->children())
    if (Image* image = child->getComponent<Image>()) {
      Color c = image->color();
      c.a = alpha;
      image->setColor(c);
    }
}

}  // namespace runner
