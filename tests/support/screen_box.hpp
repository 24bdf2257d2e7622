#pragma once
// Where UI elements lie on the screen, for layout tests: a rectangle in screen pixels and the
// tests one asks of it.
#include <array>
#include <ostream>

#include "engine/object.hpp"
#include "engine/ui.hpp"

namespace runner::test {

/// A rectangle in screen pixels from the bottom-left corner.
struct Box {
  Vec2 min{1e9f}, max{-1e9f};
  void add(Vec2 p) {
    min = glm::min(min, p);
    max = glm::max(max, p);
  }
  bool overlaps(const Box& o) const {
    return min.x < o.max.x && o.min.x < max.x && min.y < o.max.y && o.min.y < max.y;
  }
  bool inside(const Box& o) const {
    return min.x >= o.min.x && min.y >= o.min.y && max.x <= o.max.x && max.y <= o.max.y;
  }
  Vec2 size() const { return max - min; }
};
inline std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "(" << b.min.x << ", " << b.min.y << ")-(" << b.max.x << ", " << b.max.y << ")";
}

/// The element's rectangle as placed on the screen (its whole parent chain's position and scale).
inline Box onScreen(const SceneObject& element) {
  const RectTransform* rect = element.getComponent<RectTransform>();
  Box box;
  box.add(Vec2(element.localToWorld() * Vec4(rect->rectMin(), 0, 1)));
  box.add(Vec2(element.localToWorld() * Vec4(rect->rectMin() + rect->size(), 0, 1)));
  return box;
}

/// A screen the game meets: phones upright, a window, a large phone, and phones held sideways.
struct ScreenCase {
  const char* name;
  int width, height;
};
inline std::ostream& operator<<(std::ostream& os, const ScreenCase& c) { return os << c.name; }
inline constexpr std::array<ScreenCase, 6> kScreens = {{{"NarrowPhone360x800", 360, 800},
                                                         {"Phone390x844", 390, 844},
                                                         {"Window540x960", 540, 960},
                                                         {"LargePhone1080x1920", 1080, 1920},
                                                         {"PhoneSideways844x390", 844, 390},
                                                         {"NarrowPhoneSideways800x360", 800, 360}}};

}  // namespace runner::test
