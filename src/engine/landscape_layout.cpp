/*
 * Switches a UI element between two placements as the screen changes shape. onCreate saves the
 * RectTransform's values as the upright placement; until then follow does nothing, as it would
 * have nothing to return to. follow picks the placement and apply writes it.
 */
#include "engine/landscape_layout.hpp"

#include "engine/check.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"

namespace runner {

void LandscapeLayout::describe(Describe<LandscapeLayout>& d) {
  d.type("LandscapeLayout");
  d.field<&LandscapeLayout::anchorMin_>("anchorMin");
  d.field<&LandscapeLayout::anchorMax_>("anchorMax");
  d.field<&LandscapeLayout::pivot_>("pivot");
  d.field<&LandscapeLayout::anchoredPosition_>("anchoredPosition");
  d.field<&LandscapeLayout::sizeDelta_>("sizeDelta");
  d.field<&LandscapeLayout::scale_>("scale");
  d.state<&LandscapeLayout::sideways_>("sideways");
  d.onePerObject();
}

void LandscapeLayout::onCreate() {
  const RectTransform* rect = getComponent<RectTransform>();
  if (rect == nullptr) return;  // nothing to place; `check` reports the missing rectangle
  // follow reads these back by index, so the order must match apply's parameters.
  upright_ = {rect->anchorMin(), rect->anchorMax(), rect->pivot(), rect->anchoredPosition(), rect->sizeDelta()};
  uprightScale_ = object().localScale().x;
  created_ = true;
  if (Canvas* canvas = rect->canvas()) follow(canvas->size());
}

void LandscapeLayout::follow(Vec2 screen) {
  if (!created_) return;
  const bool sideways = screen.x > screen.y;
  // sideways_ starts out false, so an element first shown on an upright screen is left untouched.
  // A 960 by 540 screen is sideways; a 540 by 540 one is not.
  if (sideways == sideways_) return;
  sideways_ = sideways;
  if (sideways)
    apply(anchorMin_, anchorMax_, pivot_, anchoredPosition_, sizeDelta_, scale_);
  else
    apply(upright_[0], upright_[1], upright_[2], upright_[3], upright_[4], uprightScale_);
}

void LandscapeLayout::apply(Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 anchoredPosition, Vec2 sizeDelta,
                            float scale) {
  RectTransform* rect = getComponent<RectTransform>();
  RUNNER_CHECK(rect != nullptr, "a LandscapeLayout that was created has its RectTransform");
  rect->setAnchors(anchorMin, anchorMax);
  rect->setPivot(pivot);
  rect->setSizeDelta(sizeDelta);
  rect->setAnchoredPosition(anchoredPosition);
  // Depth keeps its current scale.
  object().setLocalScale(Vec3(scale, scale, object().localScale().z));
}

}  // namespace runner
