#pragma once
/// The screen-space UI: canvases, rectangles laid out against their parent, images, text labels,
/// sliders, buttons, pointer handlers, and the event system that routes the pointer to them.
///
/// Coordinates: a canvas's object sits at the world origin and its world coordinates are screen
/// pixels from the bottom-left corner; the canvas rectangle is the whole screen. A UI object's
/// local position is its pivot point in its parent's space, as for any object; its rectangle lies
/// around that point. Only the local position is stored: the anchored position is derived from it
/// and the parent's rectangle, so moving an element through SceneObject and through its
/// RectTransform are the same thing.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/binding.hpp"
#include "engine/component.hpp"
#include "engine/engine.hpp"
#include "engine/reflect.hpp"

namespace runner {

class EventSystem;
class RectTransform;
class Sprite;

/// A screen-space UI root. Its rectangle is the screen, kept in step with the host's screen size;
/// when that size changes, every element keeps its anchored position and is re-placed, and when
/// the screen turns between upright and sideways, elements with a LandscapeLayout take the
/// placement for its new shape.
class Canvas : public Component {
 public:
  /// Decides which canvas is drawn on top (higher on top); equal orders put the canvas created
  /// later on top.
  std::int32_t sortOrder() const { return sortOrder_; }
  /// The screen size in pixels. Reading it first catches up with a change of the host's screen
  /// size (re-placing the elements under the canvas).
  Vec2 size();
  /// Catches up with the host's screen size now.
  void sync() { (void)size(); }
  /// Creation rank among canvases, for equal sort orders.
  std::uint64_t rank() const { return rank_; }

  static void describe(Describe<Canvas>& d);

 protected:
  void onCreate() override;
  void onEnable() override;
  void onDisable() override;

 private:
  /// The screen turned between upright and sideways: every LandscapeLayout under `element`
  /// takes the placement for it.
  static void followTurn(SceneObject& element, Vec2 screen);

  std::int32_t sortOrder_ = 0;
  Vec2 size_{0.0f};
  bool sized_ = false;
  std::uint64_t rank_ = 0;
  EventSystem* system_ = nullptr;
};

/// The rectangle of a UI element, laid out against its parent's rectangle (a RectTransform's, or
/// the screen for a canvas's children; an object with neither counts as an empty rectangle at its
/// origin). Anchors and pivot are fractions of the parent's and of the own rectangle.
///
/// Scene data places an element by `anchoredPosition` (its object's x and y are replaced when the
/// element is first shown; z is kept). From then on the object's local position is the truth:
/// anchoredPosition = localPosition.xy − the anchor reference point in the parent's rectangle.
class RectTransform : public Component {
 public:
  /// Anchor corners and pivot, as fractions of the parent's and of the own rectangle.
  Vec2 anchorMin() const { return anchorMin_; }
  Vec2 anchorMax() const { return anchorMax_; }
  Vec2 pivot() const { return pivot_; }
  /// Sets the anchors (or the pivot) keeping the anchored position; children are re-placed
  /// against the resized rectangle, keeping theirs.
  void setAnchors(Vec2 anchorMin, Vec2 anchorMax);
  void setAnchorMax(Vec2 anchorMax) { setAnchors(anchorMin_, anchorMax); }
  void setPivot(Vec2 pivot);

  /// The pivot's offset from the anchor reference point, in the parent's units.
  Vec2 anchoredPosition() const;
  /// Moves the element (its object's local x and y) so that its anchored position is `p`.
  void setAnchoredPosition(Vec2 p);
  /// The size beyond what the anchors span: with both anchors equal, the rectangle's size.
  Vec2 sizeDelta() const { return sizeDelta_; }
  /// Resizes the rectangle; children are re-placed against it, keeping their anchored positions.
  void setSizeDelta(Vec2 sizeDelta);
  /// The rectangle's width and height.
  Vec2 size() const;
  /// The rectangle in the object's local coordinates: its lower-left corner (the pivot is the
  /// origin) and its size.
  Vec2 rectMin() const { return -pivot_ * size(); }
  /// The point `screen` (pixels) lies within the rectangle as its object is placed in the world
  /// (position, rotation and scale of the whole parent chain).
  bool containsScreenPoint(Vec2 screen) const;
  /// The nearest canvas at or above this element, or null.
  Canvas* canvas() const;

  static void describe(Describe<RectTransform>& d);

 protected:
  void onCreate() override;

 private:
  friend class Canvas;
  friend class EventSystem;
  /// The rectangle facts of a parent that its children are laid out against.
  struct Frame {
    Vec2 size{0.0f};
    Vec2 pivot{0.0f};
  };
  static Frame frameOf(const SceneObject& object);
  /// A parent's rectangle for the walk that refreshes the anchored positions: worked out once,
  /// when a child first needs it, from its own parent's.
  class WalkFrame;
  /// Refreshes the anchored position of every shown element at and below `object`, whose
  /// parent's rectangle is `parent`.
  static void refreshAnchors(SceneObject& object, const WalkFrame& parent);
  /// The anchored position against the parent's rectangle `parent`, kept for traces.
  Vec2 anchoredPositionIn(const Frame& parent) const;
  Vec2 referencePoint(const Frame& parent) const;
  Vec2 sizeIn(const Frame& parent) const;
  void placeFromScene();
  /// Re-places the RectTransform children of `object` after its rectangle went from `before` to
  /// `after`, keeping their anchored positions (and so on down).
  static void replaceChildren(SceneObject& object, const Frame& before, const Frame& after);
  /// Runs `change` on this element's layout values and re-places it and its children.
  template <class Change>
  void relayout(Change change);

  Vec2 anchorMin_{0.5f};
  Vec2 anchorMax_{0.5f};
  Vec2 pivot_{0.5f};
  /// The scene's placement; afterwards the last derived value (refreshed by reads and at the end
  /// of each frame, so that traces see it).
  mutable Vec2 anchoredPosition_{0.0f};
  Vec2 sizeDelta_{100.0f, 100.0f};
  bool placed_ = false;
};

/// A coloured rectangle, optionally showing a sprite. Only images catch the pointer.
class Image : public Component {
 public:
  /// The tint (alpha included) and the sprite drawn (null: a plain rectangle).
  Color color() const { return color_; }
  void setColor(Color c) { color_ = c; }
  const Sprite* sprite() const { return sprite_.get(); }
  /// Catches the pointer: presses on it go to it (and its handlers), not to what lies below.
  bool raycastTarget() const { return raycastTarget_; }

  static void describe(Describe<Image>& d);

 private:
  Color color_{1, 1, 1, 1};
  AssetRef<Sprite> sprite_;
  bool raycastTarget_ = true;
};

/// How a text label sits in its rectangle.
enum class TextAlignment : std::int32_t {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};

/// A text label. Setting the text reuses the label's storage, so a label updated with texts of
/// similar length stops allocating.
class Text : public Component {
 public:
  /// The label's text and colour.
  const std::string& text() const { return text_; }
  void setText(std::string_view text) { text_.assign(text); }
  Color color() const { return color_; }
  void setColor(Color c) { color_ = c; }
  /// Height of a line in pixels.
  std::int32_t fontSize() const { return fontSize_; }
  /// Where the text sits in the label's rectangle.
  TextAlignment alignment() const { return static_cast<TextAlignment>(alignment_); }
  /// A rim drawn around the glyphs so the label reads on any background: its colour (its alpha
  /// scaled by the text's own) and its width in pixels; a width of 0 draws none.
  Color outlineColor() const { return outlineColor_; }
  float outlineWidth() const { return outlineWidth_; }

  static void describe(Describe<Text>& d);

 private:
  std::string text_;
  Color color_{0, 0, 0, 1};
  std::int32_t fontSize_ = 24;
  std::int32_t alignment_ = static_cast<std::int32_t>(TextAlignment::MiddleCenter);
  Color outlineColor_{0.05f, 0.05f, 0.1f, 0.85f};
  float outlineWidth_ = 2.0f;
};

/// A bar showing a value between minValue and maxValue. The value is stored as it was set; what
/// the bar shows (fillFraction, and the fill rectangle's right anchor) is clamped to the range.
class Slider : public Component {
 public:
  /// The value as set (not clamped), and the range the bar spans; setters update the fill.
  float value() const { return value_; }
  void setValue(float v);
  float minValue() const { return minValue_; }
  void setMinValue(float v);
  float maxValue() const { return maxValue_; }
  void setMaxValue(float v);
  /// (value − min) / (max − min) clamped to [0, 1]; 0 for an empty range.
  float fillFraction() const;

  static void describe(Describe<Slider>& d);
  bool watchValue(std::string_view key, std::string& out) const override;

 protected:
  void onCreate() override { showFill(); }

 private:
  /// Stretches the fill rectangle (if any) to the shown fraction.
  void showFill();

  float minValue_ = 0.0f;
  float maxValue_ = 1.0f;
  float value_ = 0.0f;
  /// Optional: its right anchor follows the shown fraction.
  Ref<RectTransform> fillRect_;
};

/// A control that calls its bindings when clicked: pointer down and up on the same element.
class Button : public Component {
 public:
  /// A control that is not interactable still catches presses but does not click.
  bool interactable() const { return interactable_; }
  /// The calls made on a click, in order.
  std::span<const Binding> onClick() const { return onClick_; }

  static void describe(Describe<Button>& d);

 private:
  friend class EventSystem;
  std::vector<Binding> onClick_;
  bool interactable_ = true;
};

/// Calls bindings when the pointer goes down on the element, and when that press is released
/// (wherever the pointer then is).
class PointerEvents : public Component {
 public:
  /// The calls made on the press and on its release, in order.
  std::span<const Binding> onPointerDown() const { return onPointerDown_; }
  std::span<const Binding> onPointerUp() const { return onPointerUp_; }

  static void describe(Describe<PointerEvents>& d);

 private:
  friend class EventSystem;
  std::vector<Binding> onPointerDown_;
  std::vector<Binding> onPointerUp_;
};

/// Routes the pointer to the UI (step 1 of the frame). A press goes to the topmost active element
/// under the pointer whose Image catches the pointer (later in draw order is on top: depth first,
/// later siblings over earlier ones; canvases by sort order), then up the parent chain to the
/// nearest object with a Button or PointerEvents. The release goes to the object that received
/// the press, if it is still shown; a release over that same object is a click. Hidden objects
/// never receive anything.
class EventSystem final : public EngineSystem {
 public:
  EventSystem();
  void routePointer(Engine& engine, const PointerEvent& event) override;
  /// Catches canvases up with the screen size and refreshes the anchored positions that traces
  /// read.
  void advance(Engine& engine, float deltaTime) override;

  /// The object that would receive a press at `screen` now, or null.
  SceneObject* receiverAt(Vec2 screen) const;
  /// The topmost catching element at `screen`, or null.
  SceneObject* elementAt(Vec2 screen) const;
  /// The object holding the current press, or null.
  SceneObject* pressed() const { return pressed_.get(); }
  /// The active canvases, in the order they were shown.
  std::span<Canvas* const> canvases() const { return canvases_; }

 private:
  friend class Canvas;
  void add(Canvas& canvas) { canvases_.push_back(&canvas); }
  void remove(Canvas& canvas);
  std::uint64_t nextRank() { return ++ranks_; }

  std::vector<Canvas*> canvases_;
  Ref<SceneObject> pressed_;
  std::uint64_t ranks_ = 0;
};

}  // namespace runner
