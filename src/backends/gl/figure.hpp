#pragma once
/// The character drawn as a small figure (body, head, arms, legs) posed from its animator's
/// state, in place of its collision shape. Pure geometry: the renderer turns the parts into
/// draws. The figure stands in a 1 × 2 × 1 box centred on its object, feet at y = −1, facing +z.
#include <array>
#include <cstddef>
#include <string_view>

#include "engine/math.hpp"

namespace runner {

/// The poses the figure knows, one per animation state of the character.
enum class FigurePose { Waiting, Running, InAir, Dropping, Landing, Climbing, Down, Goal };

/// The pose for an animator state name ("run", "air", "airDrop", "landing", "climb", "miss",
/// "goal"); any other name, "idle" included, is Waiting.
FigurePose figurePoseFor(std::string_view state);

/// What a part is painted with.
enum class FigurePaint { Shirt, Skin, Hair, Trousers, Shoes, Eyes };

/// A rounded segment between two points of the object's local space (a sphere when they meet).
struct FigurePart {
  Vec3 from{0.0f};
  Vec3 to{0.0f};
  float radius = 0.1f;
  FigurePaint paint = FigurePaint::Shirt;
};

/// Every part of the figure; a fixed count, so posing never allocates.
struct Figure {
  static constexpr std::size_t kParts = 15;
  std::array<FigurePart, kParts> parts{};
};

/// The figure in `pose` at `time` seconds of game time (limbs swing with it), in object space.
/// `stumble` (0 to 1) blends it toward a stagger after a hit: leaning back, arms thrown up, one
/// foot caught behind; 0 is the pose itself.
void poseFigure(FigurePose pose, float time, Figure& out, float stumble = 0.0f);

}  // namespace runner
