// The UI through small scenes in the headless host: where a press goes, clicks and pointer
// bindings, the slider's shown fraction, and rectangles against their parents and the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/ui.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

// The bindings in the test scenes call Recorder methods, which append to this one list, so a test
// reads back both which object was reached and in what order. The list is static and outlives each
// fixture: SetUp clears it before a test, and the table-driven tests clear it again before each
// case.
std::vector<std::string>& journal() {
  static std::vector<std::string> j;
  return j;
}

// The target of the scenes' bindings: notes "object:Method".
class Recorder : public Behaviour {
 public:
  // The scenes name the component and its methods as strings, so each name registered here must
  // match the "component" and "method" texts of the bindings.
  static void describe(Describe<Recorder>& d) {
    d.type("Recorder");
    d.method<&Recorder::Down>("Down");
    d.method<&Recorder::Up>("Up");
    d.method<&Recorder::Click>("Click");
  }
  void Down() { note("Down"); }
  void Up() { note("Up"); }
  void Click() { note("Click"); }

 private:
  // Prefixing the id of the owning object tells apart presses that reach different elements
  // through the same method, as in "back:Down" and "front:Down".
  void note(const char* what) { journal().push_back(object().id() + ":" + what); }
};

constexpr const char* kImage = R"({ "type": "Image" })";

// An image element centred on its parent (default anchors and pivot), optionally with handlers.
std::string element(const std::string& id, Vec2 at, Vec2 size, const std::string& extra = "",
                    const std::string& children = "", const std::string& image = kImage) {
  // The JSON is joined as plain text: `extra` follows the image directly, so it has to bring its
  // own leading comma, while `children` is the inside of an array and needs commas only between
  // its elements.
  std::string s = R"({ "id": ")" + id + R"(", "components": [ { "type": "RectTransform", "anchoredPosition": [)" +
                  std::to_string(at.x) + "," + std::to_string(at.y) + R"(], "sizeDelta": [)" +
                  std::to_string(size.x) + "," + std::to_string(size.y) + R"(] }, )" + image + extra + " ]";
  if (!children.empty()) s += R"(, "children": [ )" + children + " ]";
  return s + " }";
}

// Starts with a comma so that it can be passed as the `extra` of element(). The id must be that of
// the element itself, because the bindings look for the Recorder on the object they name.
std::string handlers(const std::string& id) {
  return R"(, { "type": "Recorder" }, { "type": "PointerEvents",
      "onPointerDown": [ { "object": ")" + id + R"(", "component": "Recorder", "method": "Down" } ],
      "onPointerUp": [ { "object": ")" + id + R"(", "component": "Recorder", "method": "Up" } ] })";
}

class UiTest : public ::testing::Test {
 protected:
  // Recorder has to be registered before a test loads its scene, since the scene text refers to it
  // by type name.
  void SetUp() override {
    journal().clear();
    fx.types.add<Recorder>();
  }
  // A frame runs between press and release, so the two reach the engine as separate events; the
  // move comes before the release so that the release happens at `up`.
  void press(HostCore& host, Vec2 down, Vec2 up) {
    host.pointerDown(down);
    host.runFrame();
    host.pointerMove(up);
    host.pointerUp();
    host.runFrame();
  }
  SceneFixture fx;
};

// Several elements lie under each point, so the receiver shows the order of the search. Two cover
// the whole screen as the last children of the canvas: "glass", which is no raycast target, and
// "hidden", which is inactive but has handlers. If either caught presses, no case on this canvas
// would reach the element it expects.
TEST_F(UiTest, PressGoesToTheTopmostCatchingElement) {
  // 540 × 960 screen; every element is centred on its parent unless placed otherwise.
  auto& host = fx.load(R"({ "objects": [
    { "id": "overlay", "components": [ { "type": "Canvas", "sortOrder": 1 } ], "children": [ )" +
                       element("popup", {-100, 0}, {100, 100}, handlers("popup")) + R"( ] },
    { "id": "canvas", "components": [ { "type": "Canvas" } ], "children": [ )" +
                       element("back", {0, 0}, {400, 400}, handlers("back"), element("badge", {-150, 150}, {50, 50})) + "," +
                       element("front", {100, 0}, {100, 100}, handlers("front")) + "," +
                       element("blocker", {0, -150}, {100, 50}) + "," +
                       element("glass", {0, 0}, {540, 960}, "", "", R"({ "type": "Image", "raycastTarget": false })") + R"(,
      { "id": "hidden", "active": false, "components": [ { "type": "RectTransform", "sizeDelta": [540, 960] },
        { "type": "Image" })" + handlers("hidden") + R"( ] } ] } ] })");

  struct Case {
    Vec2 at;
    const char* receiver;  // "" for nobody
  };
  // Points are in screen units with y upwards and the parent's centre at (270, 480). The badge
  // sits at (-150, 150) from it, so its centre is (270 - 150, 480 + 150) = (120, 630). The popup's
  // and the blocker's points also lie inside "back", which spans 70 to 470 across and 280 to 680
  // up.
  const Case cases[] = {
      {{370, 480}, "front"},  // front lies over back
      {{200, 300}, "back"},
      {{120, 630}, "back"},   // the badge has no handler of its own: the press bubbles to its parent
      {{170, 480}, "popup"},  // a canvas of higher sort order is on top, though created first
      {{270, 330}, ""},       // a catching image without handlers absorbs the press
      {{10, 10}, ""},
  };
  for (const Case& c : cases) {
    journal().clear();
    press(host, c.at, c.at);
    std::vector<std::string> expected;
    // Down and Up are both expected from the same receiver; for an empty name the list stays
    // empty, so a stray call to anybody fails the case.
    if (c.receiver[0] != '\0') expected = {std::string(c.receiver) + ":Down", std::string(c.receiver) + ":Up"};
    EXPECT_EQ(journal(), expected) << c.at.x << "," << c.at.y;
  }
}

// Up goes to the control that took the press, wherever the pointer is released, while Click also
// needs the release to be over that control. When both happen, Up comes before Click.
TEST_F(UiTest, ClickNeedsDownAndUpOnTheSameControl) {
  auto& host = fx.load(R"({ "objects": [
    { "id": "canvas", "components": [ { "type": "Canvas" } ], "children": [ )" +
                       element("button", {0, 0}, {200, 100}, handlers("button") + R"(, { "type": "Button",
        "onClick": [ { "object": "button", "component": "Recorder", "method": "Click" } ] })") + "," +
                       element("other", {0, 300}, {200, 100}, handlers("other")) + R"( ] } ] })");
  // `on` is the button's centre, `off` is the centre of "other" at 480 + 300 = 780, and `empty`
  // lies outside both.
  const Vec2 on{270, 480}, off{270, 780}, empty{20, 20};
  struct Case {
    const char* name;
    Vec2 down, up;
    bool hideBeforeUp;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"down and up on the button", on, on, false, {"button:Down", "button:Up", "button:Click"}},
      {"released over another control", on, off, false, {"button:Down", "button:Up"}},
      {"released over nothing", on, empty, false, {"button:Down", "button:Up"}},
      {"pressed elsewhere, released on it", off, on, false, {"other:Down", "other:Up"}},
      {"hidden before the release", on, on, true, {"button:Down"}},
  };
  for (const Case& c : cases) {
    journal().clear();
    // Undoes the hiding a case may have done, so the cases don't depend on their order in the
    // table.
    fx.object("button").setActive(true);
    host.pointerDown(c.down);
    host.runFrame();
    // Hidden only after the frame that delivered the press, so Down is already noted and what the
    // case checks is that neither Up nor Click follows.
    if (c.hideBeforeUp) fx.object("button").setActive(false);
    host.pointerMove(c.up);
    host.pointerUp();
    host.runFrame();
    EXPECT_EQ(journal(), c.expected) << c.name;
  }
}

// The slider keeps the value as set and limits only the fraction it shows: 150 in 0..100 still
// reads back as 150 but fills the whole bar. No frame is run here, so the fill must follow the
// setters at once.
TEST_F(UiTest, SliderShowsItsValueClampedAndKeepsWhatWasSet) {
  fx.load(R"({ "objects": [ { "id": "canvas", "components": [ { "type": "Canvas" } ], "children": [
    { "id": "bar", "components": [ { "type": "RectTransform", "sizeDelta": [300, 20] },
        { "type": "Slider", "maxValue": 100, "value": 100, "fillRect": "fill" } ], "children": [
      { "id": "fill", "components": [ { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
          "pivot": [0, 0.5], "sizeDelta": [0, 0] } ] } ] } ] } ] })");
  Slider& slider = fx.component<Slider>("bar");
  RectTransform& fill = fx.component<RectTransform>("fill");
  EXPECT_FLOAT_EQ(fill.size().x, 300.0f);  // full at the scene's value

  struct Case {
    float min, max, value;
    float fraction;
  };
  // The fraction is measured from the minimum: 15 in 10..20 gives (15 - 10) / (20 - 10) = 0.5. An
  // empty range such as 5..5 has nothing to divide by and shows 0.
  const Case cases[] = {
      {0, 100, 50, 0.5f}, {0, 100, 150, 1.0f}, {0, 100, -10, 0.0f},
      {0, 200, 50, 0.25f}, {10, 20, 15, 0.5f}, {5, 5, 5, 0.0f},
  };
  // One slider serves all cases, so each sets minimum, maximum and value anew; checks come only
  // after the third setter, when no limit of the previous case remains.
  for (const Case& c : cases) {
    slider.setMinValue(c.min);
    slider.setMaxValue(c.max);
    slider.setValue(c.value);
    EXPECT_EQ(slider.value(), c.value);
    EXPECT_FLOAT_EQ(slider.fillFraction(), c.fraction) << c.value << " in " << c.min << ".." << c.max;
    // The fill's sizeDelta is zero, so its width comes from its anchors alone: a quarter of the
    // range gives 300 × 0.25 = 75.
    EXPECT_FLOAT_EQ(fill.size().x, 300.0f * c.fraction);
    // The fill grows from the bar's left edge.
    EXPECT_FLOAT_EQ(fx.object("fill").position().x, 270.0f - 150.0f);
  }
}

TEST_F(UiTest, RectanglesFollowTheirAnchorsWhenTheScreenChanges) {
  struct Case {
    const char* name;
    Vec2 anchorMin, anchorMax, pivot, anchored, size;
    Vec2 world540x960, world1080x1920;
  };
  // The position is the anchor point plus the anchored offset. For the top right corner that is
  // (540 - 10, 960 - 20) = (530, 940), and on the larger screen (1080 - 10, 1920 - 20) = (1070,
  // 1900). The stretched case takes the middle of its anchors, 270 and then 540, as its pivot is
  // 0.5 across.
  const Case cases[] = {
      {"centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, -20}, {100, 50}, {280, 460}, {550, 940}},
      {"top right corner", {1, 1}, {1, 1}, {1, 1}, {-10, -20}, {100, 50}, {530, 940}, {1070, 1900}},
      {"bottom left, pivot centre", {0, 0}, {0, 0}, {0.5f, 0.5f}, {60, 30}, {100, 50}, {60, 30}, {60, 30}},
      {"stretched across the top", {0, 1}, {1, 1}, {0.5f, 1}, {0, -5}, {-40, 80}, {270, 955}, {540, 1915}},
  };
  for (const Case& c : cases) {
    auto fmt = [](Vec2 v) { return "[" + std::to_string(v.x) + "," + std::to_string(v.y) + "]"; };
    HostOptions options = SceneFixture::defaultOptions();
    // Each case loads a scene of its own and enlarges the screen, so it gets a fresh fixture that
    // starts at 540 × 960 again.
    SceneFixture local(options);
    auto& host = local.load(R"({ "objects": [ { "id": "canvas", "components": [ { "type": "Canvas" } ], "children": [
      { "id": "e", "position": [0, 0, 3], "components": [ { "type": "RectTransform", "anchorMin": )" + fmt(c.anchorMin) +
                            R"(, "anchorMax": )" + fmt(c.anchorMax) + R"(, "pivot": )" + fmt(c.pivot) +
                            R"(, "anchoredPosition": )" + fmt(c.anchored) + R"(, "sizeDelta": )" + fmt(c.size) +
                            R"( } ] } ] } ] })");
    SceneObject& e = local.object("e");
    RectTransform& rect = local.component<RectTransform>("e");
    host.runFrame();
    // The 3 is the z given in the scene: layout decides x and y and must leave depth alone.
    EXPECT_EQ(e.position(), Vec3(c.world540x960, 3.0f)) << c.name;
    FrameInput larger = host.frameInput();
    larger.screenWidth = 1080;
    larger.screenHeight = 1920;
    host.runFrame(larger);
    EXPECT_EQ(e.position(), Vec3(c.world1080x1920, 3.0f)) << c.name;
    // Only the world position follows the screen; the offset stays as the scene set it.
    EXPECT_EQ(rect.anchoredPosition(), c.anchored) << c.name;
    // A move through the object is a move of the anchored position, and back.
    e.setPosition(e.position() + Vec3(7, -3, 0));
    EXPECT_EQ(rect.anchoredPosition(), c.anchored + Vec2(7, -3)) << c.name;
    rect.setAnchoredPosition(c.anchored);
    EXPECT_EQ(e.position(), Vec3(c.world1080x1920, 3.0f)) << c.name;
  }
}

// The small rectangle hangs on the panel's bottom right corner. Growing the panel from 200 × 100
// to 400 × 300 moves that corner from (370, 430) to (470, 330), and the child from (365, 435) to
// (465, 335), without a frame in between.
TEST_F(UiTest, ChildrenKeepTheirPlaceInAResizedParent) {
  fx.load(R"({ "objects": [ { "id": "canvas", "components": [ { "type": "Canvas" } ], "children": [
    { "id": "panel", "components": [ { "type": "RectTransform", "sizeDelta": [200, 100] } ], "children": [
      { "id": "corner", "components": [ { "type": "RectTransform", "anchorMin": [1, 0], "anchorMax": [1, 0],
          "anchoredPosition": [-5, 5], "sizeDelta": [10, 10] } ] } ] } ] } ] })");
  EXPECT_EQ(fx.object("corner").position(), Vec3(270 + 100 - 5, 480 - 50 + 5, 0));
  fx.component<RectTransform>("panel").setSizeDelta({400, 300});
  EXPECT_EQ(fx.object("corner").position(), Vec3(270 + 200 - 5, 480 - 150 + 5, 0));
  EXPECT_EQ(fx.component<RectTransform>("corner").anchoredPosition(), Vec2(-5, 5));
}

}  // namespace
}  // namespace runner::test
