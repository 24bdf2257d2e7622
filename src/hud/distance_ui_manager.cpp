#include "hud/distance_ui_manager.hpp"

#include "engine/log.hpp"
#include "engine/ui.hpp"

namespace runner {

namespace {
// The share of the course from `startZ` covered at `z`, held to [0, 1].
float courseFraction(float z, float startZ, float length) {
  const float f = (z - startZ) / length;
  if (f < 0.0f) return 0.0f;
  return f < 1.0f ? f : 1.0f;
}
}  // namespace

void DistanceUIManager::describe(Describe<DistanceUIManager>& d) {
  d.type("DistanceUIManager");
  d.field<&DistanceUIManager::background>("background");
  d.field<&DistanceUIManager::playerMarker>("playerMarker");
  d.field<&DistanceUIManager::wallMarker>("wallMarker");
  d.field<&DistanceUIManager::player>("player");
  d.field<&DistanceUIManager::wall>("wall");
  d.field<&DistanceUIManager::startTransform>("startTransform");
  d.field<&DistanceUIManager::goalTransform>("goalTransform");
  d.state<&DistanceUIManager::mapLength>("mapLength");
  d.state<&DistanceUIManager::barWidth>("barWidth");
}

void DistanceUIManager::onStart() {
  if (goalTransform.isMissing() || startTransform.isMissing()) {
    log().warning("Start or Goal transform not assigned!");
    return;
  }
  mapLength = goalTransform->position().z - startTransform->position().z;
  // The anchors coincide horizontally, so the size delta's x is the bar's width.
  barWidth = background->sizeDelta().x;
}

void DistanceUIManager::onUpdate() {
  // A goal at or behind the start leaves the bar off, without a message.
  if (mapLength <= 0.0f) return;
  const float startZ = startTransform->position().z;
  const float a = courseFraction(player->position().z, startZ, mapLength);
  const float b = courseFraction(wall->position().z, startZ, mapLength);
  // The markers are anchored at the bar's centre: x runs from −width/2 at the start to +width/2.
  playerMarker->setAnchoredPosition(
      Vec2(-0.5f * barWidth + a * barWidth, playerMarker->anchoredPosition().y));
  wallMarker->setAnchoredPosition(
      Vec2(-0.5f * barWidth + b * barWidth, wallMarker->anchoredPosition().y));
}

}  // namespace runner
