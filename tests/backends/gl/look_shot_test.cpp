// What a player must see on the shipped stage: the chasing wall once the run is on, the result
// panel and its working button, tutorial hints beside the character, and labels that stand out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "engine/rendering.hpp"
#include "offscreen_fixture.hpp"
#include "player/player_script.hpp"
#include "support/case_name.hpp"
#include "support/screen_box.hpp"

namespace runner {
namespace {

using testing::near;
using testing::Rgb;
using testing::toRgb;

using test::Box;
using test::kScreens;
using test::ScreenCase;

class LookShotTest : public testing::OffscreenShot {
 protected:
  /// "Startup" hands over to "Proposal3" at the end of its first frame.
  void openStage() {
    load("Startup");
    host_->run(2);
    ASSERT_EQ(engine().activeSceneName(), "Proposal3");
  }
  void tap(Vec2 screen) {
    host_->pointerDown(screen);
    host_->run(1);
    host_->pointerUp();
    host_->run(1);
  }
  void startRun() {
    tap(rectPoint(object("startButton"), Vec2(0.5f)));
    ASSERT_TRUE(object("player").getComponent<PlayerScript>()->start);
  }
  /// The character's figure on the screen: its bounds (arms out, head to feet) projected.
  Box characterOnScreen() {
    const Vec3 p = object("player").position();
    Box box;
    for (float x : {-0.9f, 0.9f})
      for (float y : {-1.0f, 1.15f})
        for (float z : {-0.4f, 0.4f}) {
          int px = 0, py = 0;
          project(p + Vec3(x, y, z), px, py);
          box.add(Vec2(float(px), float(height_ - 1 - py)));
        }
    return box;
  }
  static Box onScreen(const SceneObject& element) { return test::onScreen(element); }
  static int luminance(Rgb p) { return (299 * p.r + 587 * p.g + 114 * p.b) / 1000; }
  /// How many of the picture's `points` (x, y from the top) the damage zone reddens, and how many
  /// it leaves as they are: drawn with the zone, then with it hidden.
  struct Reddened {
    int red = 0, same = 0, points = 0;
  };
  Reddened reddened(const std::vector<std::pair<int, int>>& points) {
    SceneObject& zone = object("damageZone");
    draw();
    const std::vector<std::uint8_t> withZone = pixels_;
    zone.setActive(false);
    draw();
    zone.setActive(true);
    Reddened count;
    for (auto [x, y] : points) {
      ++count.points;
      const std::size_t i = (static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(x)) * 4;
      const Rgb seen{withZone[i], withZone[i + 1], withZone[i + 2]}, bare = at(x, y);
      if (seen.r >= bare.r + 10 && seen.g + 25 <= bare.g) ++count.red;
      if (near(seen, bare, 2)) ++count.same;
    }
    return count;
  }
};

// The zone's front is far behind the camera for most of a run: then nothing of it is drawn over
// the bottom of the picture, where the thumb steers, and the screen's edges stay clear; only the
// progress bar shows it, its mark labelled. Before the run there is no wall either.
TEST_F(LookShotTest, AFarZoneLeavesTheBottomOfTheScreenClear) {
  openStage();
  const std::vector<std::pair<int, int>> bottom = {
      {40, kHeight - 40}, {kWidth / 2, kHeight - 30}, {kWidth - 40, kHeight - 40}, {kWidth / 2, kHeight - 140}};
  Reddened opening = reddened(bottom);
  EXPECT_EQ(opening.red, 0) << "no wall before the run";
  startRun();
  host_->run(40);
  ASSERT_GT(object("player").position().z, 20.0f) << "the character runs ahead of the zone";
  const Reddened far = reddened(bottom);
  keepPicture("zone_far");
  EXPECT_EQ(far.same, far.points) << "the bottom of the screen is drawn as without the zone";
  for (const char* edge : {"zoneWarningLeft", "zoneWarningRight", "zoneWarningBottom"})
    EXPECT_EQ(object(edge).getComponent<Image>()->color().a, 0.0f) << edge;
  const Box label = onScreen(object("zoneLabel")), mark = onScreen(object("zoneMarker"));
  EXPECT_EQ(object("zoneLabel").getComponent<Text>()->text(), "Zone");
  EXPECT_NEAR((label.min.x + label.max.x) / 2, (mark.min.x + mark.max.x) / 2, 0.5f) << "the label goes with the mark";
  EXPECT_LT(label.max.y, mark.min.y + 1) << "under it";
}

// When the zone comes close (here the character stops while the zone comes on at its speed) the
// wall rises to its full height at the zone's front, the ground around the character shows
// through it tinted red, and the screen's edges glow red.
TEST_F(LookShotTest, TheDamageZoneWallRisesAsTheZoneClosesIn) {
  openStage();
  startRun();
  auto& script = *object("player").getComponent<PlayerScript>();
  script.runSpeed = script.defaultRunSpeed = 0.0f;
  const SceneObject& camera = object("mainCamera");
  const float front = 10.0f;  // the zone's front face, ahead of its position
  for (int frame = 0; frame < 120 && object("damageZone").position().z + front < camera.position().z + 1.0f; ++frame)
    host_->run(1);
  ASSERT_GT(object("damageZone").position().z + front, camera.position().z) << "the zone never came up";
  std::vector<std::pair<int, int>> around;
  const Vec3 player = object("player").position();
  for (Vec3 offset : {Vec3(-2, -1, 0), Vec3(2, -1, 0), Vec3(0, -1, -2), Vec3(-2, -1, 4), Vec3(2, -1, 4)}) {
    int x = 0, y = 0;
    project(player + offset, x, y);
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) around.emplace_back(x, y);
  }
  ASSERT_GE(around.size(), 4u);
  const Reddened seen = reddened(around);
  EXPECT_EQ(seen.red, seen.points) << "the ground around the character is seen through the red wall";
  draw();
  keepPicture("zone_close");
  for (const char* edge : {"zoneWarningLeft", "zoneWarningRight", "zoneWarningBottom"}) {
    const Rgb at = atScreen(rectPoint(object(edge), Vec2(0.5f, 0.5f)));
    EXPECT_GT(at.r, at.g + 60) << edge << " " << at;
  }
}

// An obstacle is a trigger: the character passes through it and is slowed. On screen the hit
// shows: the character staggers for the slow-down's length, the obstacle is knocked aside and
// fades, and the camera, following, never draws the picture from inside it.
TEST_F(LookShotTest, AnObstacleHitShowsAndTheCameraNeverDrawsFromInsideIt) {
  openStage();
  startRun();
  auto& script = *object("player").getComponent<PlayerScript>();
  const Vec3 obstacle = object("obstacle1").position();
  object("player").setPosition(Vec3(obstacle.x, object("player").position().y, object("player").position().z));
  int frame = 0;
  for (; frame < 300 && !script.leaningBack; ++frame) host_->run(1);
  ASSERT_TRUE(script.leaningBack) << "the character ran into the obstacle";
  host_->run(6);
  // The stagger: the figure drawn now against the same frame drawn standing.
  Material& worn = object("player").getComponent<Renderer>()->material();
  const float stumble = worn.getFloat(PropertyId::of("_Stumble"));
  EXPECT_EQ(stumble, 1.0f) << "staggering within a tenth of a second";
  draw();
  keepPicture("hit_stagger");
  const std::vector<std::uint8_t> staggered = pixels_;
  worn.setFloat(PropertyId::of("_Stumble"), 0.0f);
  draw();
  worn.setFloat(PropertyId::of("_Stumble"), stumble);
  const Box figure = characterOnScreen();
  int changed = 0;
  for (int y = std::max(0, height_ - 1 - int(figure.max.y)); y < std::min(height_, height_ - int(figure.min.y)); ++y)
    for (int x = std::max(0, int(figure.min.x)); x < std::min(width_, int(figure.max.x)); ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(x)) * 4;
      changed += std::abs(int(staggered[i]) - int(pixels_[i])) + std::abs(int(staggered[i + 1]) - int(pixels_[i + 1])) > 60;
    }
  EXPECT_GT(changed, 800) << "the stagger changes how the figure is drawn";
  // The obstacle: thrown aside and fading.
  const SceneObject& look = object("obstacle1/ObstacleLook");
  EXPECT_GT(std::abs(look.localPosition().x), 1.0f);
  EXPECT_LT(look.getComponent<Renderer>()->drawnMaterial()->color.a, 0.9f);
  // Every frame until the camera is well past it: never a picture filled by the obstacle.
  const Rgb red = toRgb(object("obstacle1/ObstacleLook").getComponent<Renderer>()->sharedMaterial()->color);
  for (int i = 0; i < 40; ++i) {
    host_->run(1);
    draw();
    if (i % 5 == 0) keepPicture("hit_camera_" + std::to_string(i));
    int reddish = 0, all = 0;
    for (int y = 0; y < height_; y += 8)
      for (int x = 0; x < width_; x += 8, ++all) {
        const Rgb p = at(x, y);
        reddish += p.r > p.g + 80 && p.r > p.b + 80 && std::abs(p.r - red.r) < 90 ? 1 : 0;
      }
    ASSERT_LT(reddish * 4, all) << "frame " << i << " after the stagger: the picture is mostly the obstacle's red";
  }
  EXPECT_FALSE(look.activeSelf()) << "gone once thrown";
  EXPECT_TRUE(script.leaningBack) << "the slow-down lasts a second";
  EXPECT_EQ(worn.getFloat(PropertyId::of("_Stumble")), 1.0f) << "and so does the stagger";
  for (frame = 0; frame < 120 && script.leaningBack; ++frame) host_->run(1);
  ASSERT_FALSE(script.leaningBack);
  host_->run(20);
  EXPECT_EQ(worn.getFloat(PropertyId::of("_Stumble")), 0.0f) << "standing again a third of a second after";
}

/// An ending of the run, the panel it shows and the button on it.
struct EndingCase {
  const char* name;
  bool goal;           // reach the goal (else run unsteered into the pit and fall)
  const char* panel;   // shown by the stage manager
  const char* button;  // bound to GameManager.ReStart
};

class EndingShotTest : public LookShotTest,
                       public ::testing::WithParamInterface<std::tuple<EndingCase, ScreenCase>> {
 protected:
  EndingShotTest() {
    width_ = std::get<1>(GetParam()).width;
    height_ = std::get<1>(GetParam()).height;
  }
};

// After the goal a result panel, after a loss a short message: each with its button, clear of
// the top bar, on every screen; pressing the button starts the stage afresh.
TEST_P(EndingShotTest, ThePanelShowsItsButtonAndTheButtonRestartsTheStage) {
  const EndingCase& c = std::get<0>(GetParam());
  openStage();
  startRun();
  if (c.goal) object("player").setPosition(Vec3(0.0f, 1.0f, 512.0f));
  for (int frame = 0; frame < 900 && !object(c.panel).activeInHierarchy(); ++frame) host_->run(1);
  ASSERT_TRUE(object(c.panel).activeInHierarchy()) << c.name << ": the panel did not show";
  host_->run(30);
  draw();
  SceneObject& button = object(c.button);
  ASSERT_TRUE(button.activeInHierarchy());
  const Rgb face = toRgb(button.getComponent<Image>()->color());
  for (Vec2 f : {Vec2(0.5f, 0.1f), Vec2(0.05f, 0.5f), Vec2(0.95f, 0.5f)})
    EXPECT_TRUE(near(atScreen(rectPoint(button, f)), face, 3)) << f.x << ", " << f.y << ": " << atScreen(rectPoint(button, f));
  EXPECT_FALSE(onScreen(button).overlaps(onScreen(object("hudBar")))) << "the panel leaves the top bar clear";

  const std::uint64_t serial = engine().sceneSerial();
  tap(rectPoint(button, Vec2(0.5f)));
  EXPECT_NE(engine().sceneSerial(), serial) << "the stage was loaded again";
  EXPECT_EQ(engine().activeSceneName(), "Proposal3");
  EXPECT_FALSE(object(c.panel).activeSelf());
  EXPECT_FALSE(object("player").getComponent<PlayerScript>()->start);
  EXPECT_LT(object("player").position().z, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Endings, EndingShotTest,
                         ::testing::Combine(::testing::Values(EndingCase{"goal", true, "goalText", "playAgainButton"},
                                                              EndingCase{"fall", false, "restartButton", "retryButton"}),
                                            ::testing::ValuesIn(kScreens)),
                         [](const ::testing::TestParamInfo<std::tuple<EndingCase, ScreenCase>>& c) {
                           return std::string(std::get<0>(c.param).name) + "_" + std::get<1>(c.param).name;
                         });

// The speed read-out goes on counting while a fallen character drops; the loss panel covers it
// with its own label, so the top bar shows no running figure after the run has ended.
TEST_F(LookShotTest, TheLossPanelCoversTheSpeedReadOut) {
  openStage();
  startRun();
  for (int frame = 0; frame < 900 && !object("restartButton").activeInHierarchy(); ++frame) host_->run(1);
  ASSERT_TRUE(object("restartButton").activeInHierarchy());
  host_->run(30);
  EXPECT_TRUE(onScreen(object("lossSpeedCover")).overlaps(onScreen(object("speedText"))));
  Box speed = onScreen(object("speedText")), cover = onScreen(object("lossSpeedCover"));
  EXPECT_LE(cover.min.x, speed.min.x + 4);
  EXPECT_GE(cover.max.y, speed.max.y - 4);
  draw();
  // Where the read-out's first glyphs were drawn, the cover's colour shows (or its label's).
  const Rgb coverColour = toRgb(object("lossSpeedCover").getComponent<Image>()->color());
  const Vec2 behindLabelEnd = rectPoint(object("lossSpeedCover"), Vec2(0.95f, 0.5f));
  EXPECT_TRUE(near(atScreen(behindLabelEnd), coverColour, 3)) << atScreen(behindLabelEnd);
}

/// The stage on one of the screens the game meets.
class ScreenShotTest : public LookShotTest, public ::testing::WithParamInterface<ScreenCase> {
 protected:
  ScreenShotTest() {
    width_ = GetParam().width;
    height_ = GetParam().height;
  }
};

// Through one whole pass of the opening tutorial (about 6 s) no finger image and no hint label
// covers the character, on any screen.
TEST_P(ScreenShotTest, NoTutorialImageOrHintCoversTheCharacterInTheOpening) {
  openStage();
  const char* kHints[] = {"fingerSwipe", "swipeText", "tapText", "fingerDoubleTap", "fingerTrigger",
                          "tapHintText"};
  int shownSeen = 0;
  for (int frame = 0; frame < 420; frame += 3) {
    const Box character = characterOnScreen();
    for (const char* id : kHints) {
      SceneObject& hint = object(id);
      if (!hint.activeInHierarchy()) continue;
      ++shownSeen;
      EXPECT_FALSE(onScreen(hint).overlaps(character))
          << id << " at frame " << frame << ": " << onScreen(hint) << " over the character " << character;
    }
    host_->run(3);
  }
  EXPECT_GT(shownSeen, 100) << "the tutorial showed its finger and labels";
}

// The START control stands clear of the character through the opening, until it is pressed.
TEST_P(ScreenShotTest, TheStartControlLeavesTheCharacterClear) {
  openStage();
  SceneObject& start = object("startButton");
  for (int frame = 0; frame < 60; frame += 3) {
    ASSERT_TRUE(start.activeInHierarchy());
    EXPECT_FALSE(onScreen(start).overlaps(characterOnScreen()))
        << "frame " << frame << ": " << onScreen(start) << " over the character " << characterOnScreen();
    host_->run(3);
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenShotTest, ::testing::ValuesIn(kScreens), test::CaseName());

/// The top bar's fixed parts: its labels, the health bar's frame and the progress bar's marks.
const char* const kFixedInTheTopBar[] = {"hudBar", "hpLabel", "hpFrame", "hpBackground", "progressBackground",
                                         "progressStart", "progressGoal", "progressStartLabel", "progressGoalLabel"};

// A read-out that never changes misleads: every element drawn in the top bar other than its
// fixed parts looks different at the end of a fall than in the opening (it moved, or what it
// shows changed), so after a fall the bar shows that the run is over.
TEST_F(LookShotTest, EveryReadOutInTheTopBarShowsTheFall) {
  openStage();
  const Box bar = onScreen(object("hudBar"));
  std::vector<std::pair<SceneObject*, Box>> readOuts;
  std::vector<SceneObject*> pending = {&object("canvas")};
  while (!pending.empty()) {
    SceneObject* o = pending.back();
    pending.pop_back();
    if (!o->activeInHierarchy()) continue;
    for (SceneObject* child : o->children()) pending.push_back(child);
    const Image* image = o->getComponent<Image>();
    const bool drawn = (image != nullptr && image->color().a > 0.05f) || o->getComponent<Text>() != nullptr;
    if (!drawn || !onScreen(*o).inside(bar) || std::ranges::count(kFixedInTheTopBar, o->id()) > 0) continue;
    readOuts.emplace_back(o, onScreen(*o));
  }
  ASSERT_GE(readOuts.size(), 3u) << "the speed, the health and the progress markers";
  draw();
  const std::vector<std::uint8_t> opening = pixels_;
  startRun();
  for (int frame = 0; frame < 900 && !object("restartButton").activeInHierarchy(); ++frame) host_->run(1);
  ASSERT_TRUE(object("restartButton").activeInHierarchy());
  host_->run(30);
  draw();
  for (const auto& [element, before] : readOuts) {
    const Box after = onScreen(*element);
    if (glm::length(after.min - before.min) > 1.0f) continue;  // it moved
    int pixels = 0, changed = 0;
    for (int y = height_ - 1 - int(before.max.y); y <= height_ - 1 - int(before.min.y); ++y)
      for (int x = int(before.min.x); x <= int(before.max.x); ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(x)) * 4;
        ++pixels;
        changed += std::abs(int(opening[i]) - int(pixels_[i])) + std::abs(int(opening[i + 1]) - int(pixels_[i + 1])) +
                       std::abs(int(opening[i + 2]) - int(pixels_[i + 2])) > 60;
      }
    EXPECT_GT(changed * 4, pixels) << element->id() << " " << before << " looks the same after the fall ("
                                   << changed << " of " << pixels << " pixels changed)";
  }
}

/// A moment of the stage whose labels are read: the opening's two hints, and the two endings.
struct LabelMoment {
  const char* name;
  const char* shown;  // the label or panel that marks the moment
  enum { Opening, Goal, Fall } run;
};

class LabelFitShotTest : public LookShotTest,
                         public ::testing::WithParamInterface<std::tuple<LabelMoment, ScreenCase>> {
 protected:
  LabelFitShotTest() {
    width_ = std::get<1>(GetParam()).width;
    height_ = std::get<1>(GetParam()).height;
  }
  /// Every shown, visible label under `element`.
  void labelsUnder(SceneObject& element, std::vector<SceneObject*>& out) {
    if (!element.activeInHierarchy()) return;
    if (const Text* t = element.getComponent<Text>(); t != nullptr && !t->text().empty() && t->color().a > 0.1f)
      out.push_back(&element);
    for (SceneObject* child : element.children()) labelsUnder(*child, out);
  }
  /// Where the label's glyphs and rim are drawn: the pixels that change when only its text is
  /// taken away, as a box in screen pixels (empty when nothing changes).
  Box inkOf(SceneObject& label, const std::vector<std::uint8_t>& with) {
    Text& text = *label.getComponent<Text>();
    const std::string kept = text.text();
    text.setText("");
    draw();
    text.setText(kept);
    Box ink;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(x)) * 4;
        if (std::abs(int(with[i]) - int(pixels_[i])) + std::abs(int(with[i + 1]) - int(pixels_[i + 1])) +
                std::abs(int(with[i + 2]) - int(pixels_[i + 2])) > 60)
          ink.add(Vec2(float(x), float(height_ - 1 - y)));
      }
    return ink;
  }
};

// Each label shown at these moments is drawn whole, within its own rectangle (its rim a few
// pixels over) and on the screen: none runs off a narrow phone or off its panel.
TEST_P(LabelFitShotTest, EveryShownLabelIsDrawnWholeInItsRectangle) {
  const LabelMoment& m = std::get<0>(GetParam());
  openStage();
  if (m.run != LabelMoment::Opening) startRun();
  if (m.run == LabelMoment::Goal) object("player").setPosition(Vec3(0.0f, 1.0f, 512.0f));
  for (int frame = 0; frame < 900 && !object(m.shown).activeInHierarchy(); ++frame) host_->run(1);
  ASSERT_TRUE(object(m.shown).activeInHierarchy()) << m.shown << " never showed";
  if (m.run == LabelMoment::Goal) host_->run(30);
  std::vector<SceneObject*> labels;
  labelsUnder(object("canvas"), labels);
  ASSERT_GE(labels.size(), 4u);
  draw();
  keepPicture(std::string(m.name) + "_" + std::get<1>(GetParam()).name);
  const std::vector<std::uint8_t> with = pixels_;
  const Box inside{Vec2(1.0f), Vec2(float(width_ - 2), float(height_ - 2))};
  for (SceneObject* label : labels) {
    const Box ink = inkOf(*label, with);
    if (ink.min.x > ink.max.x) continue;  // hidden behind something drawn over it
    Box room = onScreen(*label);
    room.min -= Vec2(4.0f);
    room.max += Vec2(4.0f);
    EXPECT_TRUE(ink.inside(room)) << label->id() << ": drawn over " << ink << ", its rectangle " << onScreen(*label);
    EXPECT_TRUE(ink.inside(inside)) << label->id() << ": drawn over " << ink << ", cut by the screen's edge";
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, LabelFitShotTest,
                         ::testing::Combine(::testing::Values(LabelMoment{"swipe", "swipeText", LabelMoment::Opening},
                                                              LabelMoment{"tap", "tapText", LabelMoment::Opening},
                                                              LabelMoment{"goal", "goalText", LabelMoment::Goal},
                                                              LabelMoment{"fall", "restartButton", LabelMoment::Fall}),
                                            ::testing::ValuesIn(kScreens)),
                         [](const ::testing::TestParamInfo<std::tuple<LabelMoment, ScreenCase>>& c) {
                           return std::string(std::get<0>(c.param).name) + "_" + std::get<1>(c.param).name;
                         });

/// A label's glyphs and the ring of pixels just outside them.
struct LabelCase {
  const char* label;
  bool afterStart;  // the label shows once the run is on (else in the opening)
};

class LabelContrastTest : public LookShotTest, public ::testing::WithParamInterface<LabelCase> {};

// Each label is drawn with a dark rim: the pixels bordering its glyphs are much darker than the
// glyphs, whatever lies behind the label (pale ground, the orange button, the sky).
TEST_P(LabelContrastTest, PixelsAroundTheGlyphsDifferFromTheGlyphs) {
  openStage();
  if (GetParam().afterStart) {
    startRun();
    host_->run(30);
  }
  SceneObject& label = object(GetParam().label);
  ASSERT_TRUE(label.activeInHierarchy());
  draw();
  const Rgb ink = toRgb(label.getComponent<Text>()->color());
  const Box box = onScreen(label);
  auto isInk = [&](int x, int y) { return near(at(x, y), ink, 12); };
  long inkPixels = 0, rimPixels = 0, rimLuminance = 0;
  const int x0 = std::max(2, int(box.min.x)), x1 = std::min(width_ - 3, int(box.max.x));
  const int y0 = std::max(2, height_ - 1 - int(box.max.y)), y1 = std::min(height_ - 3, height_ - 1 - int(box.min.y));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      if (isInk(x, y)) {
        ++inkPixels;
        continue;
      }
      bool bordersInk = false;
      for (auto [dx, dy] : {std::pair{-2, 0}, std::pair{2, 0}, std::pair{0, -2}, std::pair{0, 2}})
        bordersInk = bordersInk || isInk(x + dx, y + dy);
      if (!bordersInk) continue;
      ++rimPixels;
      rimLuminance += luminance(at(x, y));
    }
  ASSERT_GT(inkPixels, 40) << "the glyphs are drawn in the label's colour";
  ASSERT_GT(rimPixels, 40);
  EXPECT_GT(luminance(ink) - rimLuminance / rimPixels, 110)
      << "rim luminance " << rimLuminance / rimPixels << " against glyphs " << luminance(ink);
}

INSTANTIATE_TEST_SUITE_P(Labels, LabelContrastTest,
                         ::testing::Values(LabelCase{"swipeText", false}, LabelCase{"startLabel", false},
                                           LabelCase{"speedText", true}),
                         [](const ::testing::TestParamInfo<LabelCase>& c) { return std::string(c.param.label); });

}  // namespace
}  // namespace runner
