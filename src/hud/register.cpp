/*
 * Adds the HUD behaviours to the caller's type registry; a new one needs its header and its own
 * add call here.
 */
#include "hud/register.hpp"

#include "hud/distance_ui_manager.hpp"
#include "hud/pause_panel.hpp"
#include "hud/result_panel.hpp"
#include "hud/screen_space_health_bar.hpp"
#include "hud/zone_wall_view.hpp"

namespace runner {

void registerHudTypes(TypeRegistry& registry) {
  registry.add<DistanceUIManager>();
  registry.add<PausePanel>();
  registry.add<ResultPanel>();
  registry.add<ScreenSpaceHealthBar>();
  registry.add<ZoneWallView>();
}

}  // namespace runner
