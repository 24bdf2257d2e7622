#pragma once
/// A check of a scene's start: how many pairs of colliders overlap where the objects are placed,
/// counting only pairs with a moving (non-kinematic) rigid body, which the physics must resolve.
#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include "engine/scene/blueprint.hpp"

namespace runner {

/// The pair at which the count went past the limit, and the line of its first object.
struct StartOverlap {
  std::string object;
  std::string other;
  int line = 1;
};

/// True when more than `limit` such pairs overlap at the start, with the pair that went past
/// it in `found`. Each collider is bounded by a box in world space (around the sphere that
/// holds it, parents, rotation and scale applied), as the physics' broadphase bounds it, so
/// touching neighbours count too. `lines` gives the line of an object id; objects without one
/// take their nearest listed ancestor's. The work grows as n log n with the colliders, plus the
/// pairs found: scenery is never weighed against scenery.
bool findStartOverlaps(const SceneBlueprint& scene, const std::map<std::string, int, std::less<>>& lines,
                       std::size_t limit, StartOverlap& found);

/// The same count for the objects one copy of a template makes, placed at the origin: what each
/// copy the game creates brings with it. Its objects are named by `line`.
bool findTemplateOverlaps(const ObjectBlueprint& root, int line, std::size_t limit, StartOverlap& found);

}  // namespace runner
