/*
 * Lays out rectangles under canvases, draws slider fills from their values and routes pointer
 * presses to the elements under them. A rectangle's size and place are worked out from its
 * parent's frame, up the tree to a canvas, whose frame is the screen. When a frame changes, the
 * elements below are moved so that their anchored positions stay the same. The event system holds
 * the enabled canvases, searches them for the topmost element at a point, and remembers the
 * element pressed until the release.
 */
#include "engine/ui.hpp"

#include <algorithm>

#include "engine/assets.hpp"
#include "engine/landscape_layout.hpp"
#include "engine/world_bounds.hpp"

namespace runner {

// --- Canvas -------------------------------------------------------------------------------------

void Canvas::describe(Describe<Canvas>& d) {
  d.type("Canvas");
  d.field<&Canvas::sortOrder_>("sortOrder");
  d.state<&Canvas::size_>("size");
}

void Canvas::onCreate() {
  system_ = engine().system<EventSystem>();
  // Drawn once per canvas rather than on each enable, so switching a canvas off and on keeps its
  // place among canvases of equal sort order.
  if (system_ != nullptr) rank_ = system_->nextRank();
  sync();
}

void Canvas::onEnable() {
  if (system_ != nullptr) system_->add(*this);
}

void Canvas::onDisable() {
  if (system_ != nullptr) system_->remove(*this);
}

// More than a getter: the first call after the screen changes also moves the elements below, so
// asking for a size can change local positions. The very first call only records the screen, as
// there is no earlier size to convert from.
Vec2 Canvas::size() {
  const Input& in = engine().input();
  const Vec2 screen(static_cast<float>(in.screenWidth()), static_cast<float>(in.screenHeight()));
  if (!sized_) {
    sized_ = true;
    size_ = screen;
  } else if (screen != size_) {
    const RectTransform::Frame before{size_, Vec2(0.0f)};
    const RectTransform::Frame after{screen, Vec2(0.0f)};
    // Stored before anything is moved, so a nested size() call during the work below finds no
    // change and does not start it again.
    size_ = screen;
    RectTransform::replaceChildren(object(), before, after);
    // Runs only when the orientation flips: 800x600 to 600x800 does, 800x600 to 1024x768 does not.
    // A square screen counts as not sideways.
    if ((before.size.x > before.size.y) != (screen.x > screen.y)) followTurn(object(), screen);
  }
  return size_;
}

void Canvas::followTurn(SceneObject& element, Vec2 screen) {
  // Parents first: an element's sideways placement is laid out against its parent's.
  for (SceneObject* child : element.children()) {
    if (LandscapeLayout* layout = child->getComponent<LandscapeLayout>()) layout->follow(screen);
    followTurn(*child, screen);
  }
}

// --- RectTransform ------------------------------------------------------------------------------

void RectTransform::describe(Describe<RectTransform>& d) {
  d.type("RectTransform");
  d.field<&RectTransform::anchorMin_>("anchorMin");
  d.field<&RectTransform::anchorMax_>("anchorMax");
  d.field<&RectTransform::pivot_>("pivot");
  d.field<&RectTransform::anchoredPosition_>("anchoredPosition");
  d.field<&RectTransform::sizeDelta_>("sizeDelta", FieldRange{-kLargestSize, kLargestSize});
}

RectTransform::Frame RectTransform::frameOf(const SceneObject& object) {
  // A canvas's rectangle is the screen, with its origin at the lower-left corner.
  if (Canvas* c = object.getComponent<Canvas>()) return {c->size(), Vec2(0.0f)};
  if (const RectTransform* r = object.getComponent<RectTransform>()) return {r->size(), r->pivot_};
  return {};
}

// The point that anchoredPosition is measured from, in the parent's local space, whose origin is
// the parent's pivot. For a 200x100 parent with pivot (0.5, 0.5) and both anchors at (1, 0), it is
// (-100, -50) + (200, 0) = (100, -50), the lower-right corner. When the anchors differ, the pivot
// picks the point between them.
Vec2 RectTransform::referencePoint(const Frame& parent) const {
  const Vec2 anchor = anchorMin_ + (anchorMax_ - anchorMin_) * pivot_;
  return -parent.pivot * parent.size + parent.size * anchor;
}

Vec2 RectTransform::sizeIn(const Frame& parent) const {
  return parent.size * (anchorMax_ - anchorMin_) + sizeDelta_;
}

// Not cached: each call climbs through frameOf() until it meets a canvas, or an object without a
// rectangle, which counts as a default Frame.
Vec2 RectTransform::size() const {
  if (Canvas* c = object().getComponent<Canvas>()) return c->size();
  const SceneObject* parent = object().parent();
  return sizeIn(parent != nullptr ? frameOf(*parent) : Frame{});
}

Vec2 RectTransform::anchoredPosition() const {
  if (!placed_) return anchoredPosition_;  // not shown yet: the scene's placement still stands
  const SceneObject* parent = object().parent();
  return anchoredPositionIn(parent != nullptr ? frameOf(*parent) : Frame{});
}

// Derives the value from the object's local position, so a move made directly on the object shows
// up here. The result is also stored, although the method is const.
Vec2 RectTransform::anchoredPositionIn(const Frame& parent) const {
  const Vec3 local = object().localPosition();
  anchoredPosition_ = Vec2(local.x, local.y) - referencePoint(parent);
  return anchoredPosition_;
}

// Remembers one object's frame during a walk down the tree, so that siblings share their parent's
// frame instead of each climbing to the canvas again. It holds plain pointers and never refreshes:
// the parent WalkFrame must outlive it, and it must not be kept once the layout can change.
class RectTransform::WalkFrame {
 public:
  /// The rectangle of `object` (null: none), whose parent's is `parent` (null: frameOf's own walk up).
  WalkFrame(const SceneObject* object, const WalkFrame* parent) : object_(object), parent_(parent) {}

  /// frameOf(object), each rectangle up the chain worked out once, in the order frameOf would.
  const Frame& get() const {
    if (known_) return frame_;
    known_ = true;
    if (object_ == nullptr) {
      frame_ = {};
    } else if (parent_ == nullptr) {
      frame_ = frameOf(*object_);
    } else if (Canvas* c = object_->getComponent<Canvas>()) {
      frame_ = {c->size(), Vec2(0.0f)};
    } else if (const RectTransform* r = object_->getComponent<RectTransform>()) {
      frame_ = {r->sizeIn(parent_->get()), r->pivot_};
    }
    return frame_;
  }

 private:
  const SceneObject* object_;
  const WalkFrame* parent_;
  mutable Frame frame_;
  mutable bool known_ = false;
};

// Brings the stored anchored positions of an active subtree up to date. Elements not yet placed
// are passed over, since their local position does not reflect the scene's placement yet.
void RectTransform::refreshAnchors(SceneObject& object, const WalkFrame& parent) {
  if (!object.activeInHierarchy()) return;
  if (const RectTransform* rect = object.getComponent<RectTransform>(); rect != nullptr && rect->placed_)
    (void)rect->anchoredPositionIn(parent.get());
  // Computes nothing until a placed child or a deeper frame asks for it.
  const WalkFrame own(&object, &parent);
  for (SceneObject* child : object.children()) refreshAnchors(*child, own);
}

// Marks the element as placed, so from here on its local position, not the stored scene value,
// decides what anchoredPosition() returns. The z coordinate is left as it was.
void RectTransform::setAnchoredPosition(Vec2 p) {
  placed_ = true;
  const SceneObject* parent = object().parent();
  const Frame frame = parent != nullptr ? frameOf(*parent) : Frame{};
  const Vec2 at = p + referencePoint(frame);
  const Vec3 local = object().localPosition();
  object().setLocalPosition(Vec3(at.x, at.y, local.z));
  anchoredPosition_ = p;
}

// Turns the scene's anchored position into a local position once; an element already placed by
// setAnchoredPosition() is not put back.
void RectTransform::placeFromScene() {
  if (placed_) return;
  if (object().getComponent<Canvas>() != nullptr) {
    placed_ = true;  // a canvas stays where it is: its rectangle is the screen
    return;
  }
  setAnchoredPosition(anchoredPosition_);
}

void RectTransform::onCreate() { placeFromScene(); }

// Keeps each child's anchored position while its parent's frame goes from `before` to `after`. If
// a parent with pivot 0.5 widens from 200 to 300, a child anchored at the right edge sees its
// reference point go from 100 to 150, so a local x of 90 (anchored -10) becomes 140.
void RectTransform::replaceChildren(SceneObject& object, const Frame& before, const Frame& after) {
  for (SceneObject* child : object.children()) {
    RectTransform* rt = child->getComponent<RectTransform>();
    // A nested canvas takes its size from the screen, not from this parent, and a child without a
    // rectangle has nothing to lay out; both are skipped with all that lies below them.
    if (rt == nullptr || child->getComponent<Canvas>() != nullptr) continue;
    if (rt->placed_) {
      const Vec3 local = child->localPosition();
      const Vec2 anchored = Vec2(local.x, local.y) - rt->referencePoint(before);
      const Vec2 at = anchored + rt->referencePoint(after);
      if (at != Vec2(local.x, local.y)) child->setLocalPosition(Vec3(at.x, at.y, local.z));
      rt->anchoredPosition_ = anchored;
    }
    // Done for unplaced children too: their size may still change, and elements below them may
    // already be placed.
    const Frame childBefore{rt->sizeIn(before), rt->pivot_};
    const Frame childAfter{rt->sizeIn(after), rt->pivot_};
    // The pivot is the same in both frames, so an unchanged size leaves every reference point
    // below where it was and the walk can stop.
    if (childBefore.size != childAfter.size) replaceChildren(*child, childBefore, childAfter);
  }
}

// Applies a change to the anchors, pivot or size while keeping the anchored position. The position
// and the old frame must be read before change() runs, because both depend on the fields it
// overwrites. The parent's frame is read once, as the change does not affect it.
template <class Change>
void RectTransform::relayout(Change change) {
  const SceneObject* parent = object().parent();
  const Frame frame = parent != nullptr ? frameOf(*parent) : Frame{};
  const Vec2 anchored = anchoredPosition();
  const Frame before{sizeIn(frame), pivot_};
  change();
  const Frame after{sizeIn(frame), pivot_};
  if (placed_) setAnchoredPosition(anchored);
  if (before.size != after.size || before.pivot != after.pivot) replaceChildren(object(), before, after);
}

void RectTransform::setAnchors(Vec2 anchorMin, Vec2 anchorMax) {
  if (anchorMin == anchorMin_ && anchorMax == anchorMax_) return;
  relayout([&] {
    anchorMin_ = anchorMin;
    anchorMax_ = anchorMax;
  });
}

void RectTransform::setPivot(Vec2 pivot) {
  if (pivot == pivot_) return;
  relayout([&] { pivot_ = pivot; });
}

void RectTransform::setSizeDelta(Vec2 sizeDelta) {
  if (sizeDelta == sizeDelta_) return;
  relayout([&] { sizeDelta_ = sizeDelta; });
}

// Brings the screen point into the element's own space, so rotation and scale are accounted for.
// The edges count as inside: a 100x40 rectangle with pivot (0.5, 0.5) covers x from -50 to 50 and
// y from -20 to 20.
bool RectTransform::containsScreenPoint(Vec2 screen) const {
  const Mat4 toWorld = object().localToWorld();
  // A rectangle scaled to nothing covers no point.
  if (glm::determinant(toWorld) == 0.0f) return false;
  const Vec4 local = glm::inverse(toWorld) * Vec4(screen, 0.0f, 1.0f);
  const Vec2 s = size();
  const Vec2 lo = -pivot_ * s;
  return local.x >= lo.x && local.x <= lo.x + s.x && local.y >= lo.y && local.y <= lo.y + s.y;
}

Canvas* RectTransform::canvas() const {
  for (const SceneObject* o = &object(); o != nullptr; o = o->parent())
    if (Canvas* c = o->getComponent<Canvas>()) return c;
  return nullptr;
}

// --- Image, Text --------------------------------------------------------------------------------

void Image::describe(Describe<Image>& d) {
  d.type("Image");
  d.field<&Image::color_>("color");
  d.field<&Image::sprite_>("sprite");
  d.field<&Image::raycastTarget_>("raycastTarget");
}

namespace {
constexpr const char* kAlignmentNames[] = {"UpperLeft",  "UpperCenter",  "UpperRight",
                                           "MiddleLeft", "MiddleCenter", "MiddleRight",
                                           "LowerLeft",  "LowerCenter",  "LowerRight"};
}  // namespace

void Text::describe(Describe<Text>& d) {
  d.type("Text");
  d.field<&Text::text_>("text");
  d.field<&Text::color_>("color");
  d.field<&Text::fontSize_>("fontSize", FieldRange{0, 4096});
  d.enumField<&Text::alignment_>("alignment", kAlignmentNames);
  d.field<&Text::outlineColor_>("outlineColor");
  d.field<&Text::outlineWidth_>("outlineWidth", FieldRange{.most = 1024});
}

// --- Slider -------------------------------------------------------------------------------------

void Slider::describe(Describe<Slider>& d) {
  d.type("Slider");
  d.field<&Slider::minValue_>("minValue");
  d.field<&Slider::maxValue_>("maxValue");
  d.field<&Slider::value_>("value");
  d.field<&Slider::fillRect_>("fillRect");
}

// Stores the value as given, even outside the range; only the displayed fraction is clamped.
void Slider::setValue(float v) {
  value_ = v;
  showFill();
}

void Slider::setMinValue(float v) {
  minValue_ = v;
  showFill();
}

void Slider::setMaxValue(float v) {
  maxValue_ = v;
  showFill();
}

// A value of 30 between 10 and 50 gives 20 / 40 = 0.5. Swapped limits work as well, since both
// signs flip; equal limits give 0 instead of dividing by zero.
float Slider::fillFraction() const {
  const float range = maxValue_ - minValue_;
  if (range == 0.0f) return 0.0f;
  return clamp01((value_ - minValue_) / range);
}

// Moves only the fill's right anchor, so at 0.5 it sits halfway across the fill's parent; the
// vertical anchor is kept.
void Slider::showFill() {
  RectTransform* fill = fillRect_.get();
  if (fill == nullptr) return;
  const Vec2 a = fill->anchorMax();
  fill->setAnchorMax(Vec2(fillFraction(), a.y));
}

bool Slider::watchValue(std::string_view key, std::string& out) const {
  if (key != "fillFraction") return false;
  appendFloat(out, fillFraction());
  return true;
}

// --- Button, PointerEvents ----------------------------------------------------------------------

void Button::describe(Describe<Button>& d) {
  d.type("Button");
  d.field<&Button::onClick_>("onClick");
  d.field<&Button::interactable_>("interactable");
}

void PointerEvents::describe(Describe<PointerEvents>& d) {
  d.type("PointerEvents");
  d.field<&PointerEvents::onPointerDown_>("onPointerDown");
  d.field<&PointerEvents::onPointerUp_>("onPointerUp");
}

// --- EventSystem --------------------------------------------------------------------------------

EventSystem::EventSystem() { canvases_.reserve(16); }

void EventSystem::remove(Canvas& canvas) {
  canvases_.erase(std::remove(canvases_.begin(), canvases_.end(), &canvas), canvases_.end());
}

namespace {

// Depth first in draw order: whatever matches later lies on top of what matched before.
void topmostIn(SceneObject& object, Vec2 screen, SceneObject*& top) {
  // An inactive object hides everything below it from the pointer.
  if (!object.activeInHierarchy()) return;
  const Image* image = object.getComponent<Image>();
  if (image != nullptr && image->raycastTarget()) {
    const RectTransform* rect = object.getComponent<RectTransform>();
    // No early return: a child hit later replaces its parent, and children are tested even where
    // they stick out of the parent's rectangle.
    if (rect != nullptr && rect->containsScreenPoint(screen)) top = &object;
  }
  for (SceneObject* child : object.children()) {
    if (child->getComponent<Canvas>() != nullptr) continue;  // a nested canvas draws on its own
    topmostIn(*child, screen, top);
  }
}

}  // namespace

SceneObject* EventSystem::elementAt(Vec2 screen) const {
  SceneObject* best = nullptr;
  const Canvas* bestCanvas = nullptr;
  for (Canvas* canvas : canvases_) {
    if (!canvas->object().activeInHierarchy()) continue;
    canvas->sync();
    SceneObject* top = nullptr;
    topmostIn(canvas->object(), screen, top);
    if (top == nullptr) continue;
    // The higher sort order wins, and the higher rank breaks a tie, so the order of canvases_ does
    // not matter.
    const bool above = bestCanvas == nullptr || canvas->sortOrder() > bestCanvas->sortOrder() ||
                       (canvas->sortOrder() == bestCanvas->sortOrder() && canvas->rank() > bestCanvas->rank());
    if (above) {
      best = top;
      bestCanvas = canvas;
    }
  }
  return best;
}

SceneObject* EventSystem::receiverAt(Vec2 screen) const {
  // The press stops at the element that caught it, even when nothing there handles it.
  for (SceneObject* o = elementAt(screen); o != nullptr; o = o->parent())
    if (o->getComponent<Button>() != nullptr || o->getComponent<PointerEvents>() != nullptr) return o;
  return nullptr;
}

void EventSystem::routePointer(Engine& /*engine*/, const PointerEvent& event) {
  switch (event.kind) {
    case PointerEvent::Kind::Move:
      return;
    case PointerEvent::Kind::Down: {
      SceneObject* receiver = receiverAt(event.position);
      // Replaced on every press, so a press on nothing also forgets the previous receiver.
      pressed_ = receiver;
      if (receiver == nullptr) return;
      // Bindings may add components: walk by index.
      for (std::size_t i = 0; i < receiver->components().size(); ++i)
        if (auto* p = componentAs<PointerEvents>(receiver->components()[i].get())) callAll(p->onPointerDown_);
      return;
    }
    case PointerEvent::Kind::Up: {
      SceneObject* receiver = pressed_.get();
      // Cleared before any handler runs, so one press is released at most once.
      pressed_.reset();
      // The release goes to the element that took the press, wherever the pointer is now; an
      // element hidden in between gets neither the release nor a click.
      if (receiver == nullptr || !receiver->activeInHierarchy()) return;
      // Whether this is a click is decided by where the release happens, before any handler
      // runs and changes the UI.
      const bool click = receiverAt(event.position) == receiver;
      for (std::size_t i = 0; i < receiver->components().size(); ++i)
        if (auto* p = componentAs<PointerEvents>(receiver->components()[i].get())) callAll(p->onPointerUp_);
      if (!click) return;
      for (std::size_t i = 0; i < receiver->components().size(); ++i) {
        auto* b = componentAs<Button>(receiver->components()[i].get());
        // Checked again for each button, because a handler that ran just before may have disabled
        // it or hidden the object.
        if (b != nullptr && b->interactable_ && receiver->activeInHierarchy()) callAll(b->onClick_);
      }
      return;
    }
  }
}

void EventSystem::advance(Engine& /*engine*/, float /*deltaTime*/) {
  for (Canvas* canvas : canvases_) {
    canvas->sync();
    // Every rectangle once, on the way down: each element's parent's, up to the canvas.
    const RectTransform::WalkFrame above(canvas->object().parent(), nullptr);
    RectTransform::refreshAnchors(canvas->object(), above);
  }
}

}  // namespace runner
