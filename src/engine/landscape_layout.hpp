#pragma once
/// LandscapeLayout: a UI element's second placement, for a screen wider than it is tall (a phone
/// held sideways).
#include <array>

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/reflect.hpp"

namespace runner {

/// On a UI element beside its RectTransform. While the screen is wider than it is tall, the
/// element takes this placement (the RectTransform's anchors, pivot, anchored position and size,
/// and a uniform scale of its object); while the screen is upright, or square, the placement the
/// scene gave the element itself. Decided when the element is first shown, and again each time
/// the screen turns (its canvas calls `follow`); anything that moved the element since (a
/// tutorial's finger, a progress marker) is placed afresh by the turn.
class LandscapeLayout : public Component {
 public:
  /// Takes the placement that fits a screen of `screen` pixels, if it is not the one in force.
  /// Does nothing before the element was first shown: it decides then.
  void follow(Vec2 screen);
  /// The sideways placement is in force.
  bool sideways() const { return sideways_; }

  static void describe(Describe<LandscapeLayout>& d);

 protected:
  /// Notes the scene's own placement, then follows the screen's shape.
  void onCreate() override;

 private:
  /// Lays the element out: the RectTransform's values, and the object's x and y scale.
  void apply(Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 anchoredPosition, Vec2 sizeDelta, float scale);

  // The sideways placement, as scene data gives it (the defaults are a RectTransform's).
  Vec2 anchorMin_{0.5f};
  Vec2 anchorMax_{0.5f};
  Vec2 pivot_{0.5f};
  Vec2 anchoredPosition_{0.0f};
  Vec2 sizeDelta_{100.0f, 100.0f};
  float scale_ = 1.0f;
  /// The scene's own placement of the element, noted when it was first shown: anchorMin,
  /// anchorMax, pivot, anchoredPosition, sizeDelta, and the scale.
  std::array<Vec2, 5> upright_{};
  float uprightScale_ = 1.0f;
  bool created_ = false;
  bool sideways_ = false;
};

}  // namespace runner
