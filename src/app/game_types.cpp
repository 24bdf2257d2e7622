/*
 * Fills a type registry with the engine's component types, then those of each game module, and
 * gives it the glTF reader for models. The commands call it on a new registry before a host or
 * scene loader uses it.
 */
#include "app/game_types.hpp"

#include "attribution/register.hpp"
#include "backends/gltf/gltf_reader.hpp"
#include "cameras/register.hpp"
#include "effects/register.hpp"
#include "engine/builtin_types.hpp"
#include "hazards/register.hpp"
#include "hud/register.hpp"
#include "player/register.hpp"
#include "stage/register.hpp"
#include "tutorials/register.hpp"

namespace runner {

void registerAllTypes(TypeRegistry& registry) {
  registerEngineTypes(registry);
  registerPlayerTypes(registry);
  registerStageTypes(registry);
  registerCameraTypes(registry);
  registerHazardTypes(registry);
  registerHudTypes(registry);
  registerTutorialTypes(registry);
  registerEffectTypes(registry);
  registerAttributionTypes(registry);
  registry.setModelReader(&gltf::readModel);
}

}  // namespace runner
