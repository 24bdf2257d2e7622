#include "engine/builtin_types.hpp"

#include "engine/animation.hpp"
#include "engine/app_control.hpp"
#include "engine/audio.hpp"
#include "engine/engine.hpp"
#include "engine/landscape_layout.hpp"
#include "engine/mesh_collider.hpp"
#include "engine/particles.hpp"
#include "engine/physics.hpp"
#include "engine/rendering.hpp"
#include "engine/ui.hpp"

namespace runner {

void registerEngineTypes(TypeRegistry& registry) {
  registry.add<Rigidbody>();
  registry.add<BoxCollider>();
  registry.add<SphereCollider>();
  registry.add<CapsuleCollider>();
  registry.add<MeshCollider>();
  registry.add<Canvas>();
  registry.add<RectTransform>();
  registry.add<Image>();
  registry.add<Text>();
  registry.add<Slider>();
  registry.add<Button>();
  registry.add<PointerEvents>();
  registry.add<LandscapeLayout>();
  registry.add<AppControl>();
  registry.add<Animator>();
  registry.add<AudioSource>();
  registry.add<ParticleSystem>();
  registry.add<Renderer>();
  registry.add<Camera>();
}

void installBuiltinSystems(Engine& engine) {
  // Their advance steps run in this order at the end of each frame: UI layout first, so that
  // nothing after it sees a stale rectangle.
  engine.adoptSystem(std::make_unique<EventSystem>());
  engine.adoptSystem(std::make_unique<AnimationSystem>());
  engine.adoptSystem(std::make_unique<ParticleSimulation>());
  engine.adoptSystem(std::make_unique<RenderingSystem>());
}

}  // namespace runner
