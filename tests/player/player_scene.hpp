#pragma once
// A small course for the player behaviour: the character on a long ground piece, a stage manager,
// the HUD it drives (health slider, speed label, damage flash), the start button and the steering
// surface as real UI controls, and the effect templates. Tests add course pieces and override the
// character's fields.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/game_types.hpp"
#include "engine/animation.hpp"
#include "engine/audio.hpp"
#include "engine/engine.hpp"
#include "engine/physics.hpp"
#include "engine/ui.hpp"
#include "player/player_script.hpp"
#include "stage/game_manager.hpp"
#include "support/run_until.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {

/// Where the controls are on the 540 × 960 screen.
inline constexpr Vec2 kStartButtonAt{270.0f, 850.0f};
/// A point on the steering surface (which covers y 0..700).
inline constexpr float kSteeringY = 300.0f;
/// Above the steering surface and away from the start button: presses here reach no control.
inline constexpr float kOpenScreenY = 930.0f;

/// How far the contact solver may nudge a body standing on the ground sideways over a few
/// seconds (penetration recovery leaves some 1e-5 units per second of sideways velocity).
inline constexpr float kSolverDrift = 1e-3f;

/// Counts the one-shot sounds the engine reports, by clip path.
class SoundLog : public EngineObserver {
 public:
  void soundPlayed(const SceneObject&, const AudioClip& clip) override { played.push_back(clip.path); }
  int count(const std::string& fragment) const {
    int n = 0;
    for (const auto& p : played) n += p.find(fragment) != std::string::npos ? 1 : 0;
    return n;
  }
  std::vector<std::string> played;
};

/// The scene's parts. `player` entries replace or add PlayerScript fields (JSON values);
/// `objects` are further objects (JSON text) placed at the top level.
struct CourseLayout {
  std::map<std::string, std::string> player;
  std::vector<std::string> objects;
  Vec3 playerAt{0.0f, 0.05f, 0.0f};
  /// The ground piece's far end along z (it starts at z = -10); its top is at y = 0.
  float groundEnd = 1000.0f;
};

/// A trigger volume of the course with a tag (a box centred at `at`).
inline std::string triggerBox(const std::string& id, const std::string& tag, Vec3 at, Vec3 size) {
  auto num = [](float v) { return std::to_string(v); };
  return R"({ "id": ")" + id + R"(", "tag": ")" + tag + R"(", "position": [)" + num(at.x) + "," +
         num(at.y) + "," + num(at.z) + R"(], "components": [ { "type": "BoxCollider", "isTrigger": true, "size": [)" +
         num(size.x) + "," + num(size.y) + "," + num(size.z) + "] } ] }";
}

inline std::string courseJson(const CourseLayout& course) {
  std::map<std::string, std::string> fields = {
      {"runSpeed", "0.8"},
      {"slideSpeed", "10"},
      {"dropSpeed", "300"},
      {"difficultLevel", "1"},
      {"dethFallLine", "-20"},
      {"groundLayer", R"(["Ground"])"},
      {"hpSlider", R"("hp")"},
      {"startButton", R"("startButton")"},
      {"slideButton", R"("slide")"},
      {"gameManager", R"("stage")"},
      {"speedUpWind", R"("wind")"},
      {"dashAuraPrefab", R"("aura")"},
      {"jumpEfect", R"("jump")"},
      {"speedMeterText", R"("speed")"},
      {"landingSE", R"("sounds/landing.wav")"},
      {"damageSE", R"("sounds/damage.wav")"},
      {"DamageImg", R"("flash")"},
  };
  for (const auto& [k, v] : course.player) fields[k] = v;
  std::string playerFields;
  for (const auto& [k, v] : fields) playerFields += ", \"" + k + "\": " + v;

  const std::string call = R"({"object": "player", "component": "PlayerScript", "method": ")";
  const float groundLength = course.groundEnd + 10.0f;
  const float groundMiddle = (course.groundEnd - 10.0f) / 2.0f;
  auto num = [](float v) { return std::to_string(v); };

  std::string json = R"({
  "scene": "PlayerCourse",
  "settings": { "layers": { "0": "Default", "8": "Ground" }, "seed": 3 },
  "templates": [
    { "id": "aura", "name": "DashAura" },
    { "id": "wind", "name": "Wind", "components": [ { "type": "ParticleSystem", "rateOverTime": 40 } ] },
    { "id": "jump", "name": "JumpEffect" }
  ],
  "objects": [
    { "id": "stage", "components": [ { "type": "GameManager", "ReStartButton": "restart" } ] },
    { "id": "restart" },
    { "id": "canvas", "components": [ { "type": "Canvas" } ], "children": [
      { "id": "hp", "components": [ { "type": "RectTransform" }, { "type": "Slider" } ] },
      { "id": "speed", "components": [ { "type": "RectTransform" }, { "type": "Text" } ] },
      { "id": "slide", "active": false, "components": [
        { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
          "anchoredPosition": [0, 0], "sizeDelta": [540, 700] },
        { "type": "Image" },
        { "type": "PointerEvents", "onPointerDown": [)" + call + R"(OnButtonDown"}],
          "onPointerUp": [)" + call + R"(OnButtonUp"}] } ] },
      { "id": "startButton", "components": [
        { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
          "anchoredPosition": [270, 850], "sizeDelta": [200, 100] },
        { "type": "Image" },
        { "type": "Button", "onClick": [)" + call + R"(startMove"}] } ] },
      { "id": "flash", "components": [
        { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
        { "type": "Image", "raycastTarget": false } ] }
    ] },
    { "id": "ground", "tag": "Ground", "layer": "Ground", "position": [0, -0.5, )" + num(groundMiddle) + R"(],
      "components": [ { "type": "BoxCollider", "size": [80, 1, )" + num(groundLength) + R"(] } ] },
    { "id": "player", "tag": "Player", "position": [)" + num(course.playerAt.x) + "," + num(course.playerAt.y) + "," +
                     num(course.playerAt.z) + R"(], "components": [
      { "type": "Rigidbody", "freezeRotationX": true, "freezeRotationY": true, "freezeRotationZ": true },
      { "type": "CapsuleCollider", "radius": 0.5, "height": 2, "center": [0, 1, 0] },
      { "type": "Animator", "parameters": [
        { "name": "Start", "type": "bool" }, { "name": "Clim", "type": "bool" },
        { "name": "FirstAirJump", "type": "bool" }, { "name": "isGround", "type": "bool" },
        { "name": "AirDrop", "type": "bool" }, { "name": "Landing", "type": "bool" },
        { "name": "Miss", "type": "bool" }, { "name": "Goal", "type": "bool" },
        { "name": "run", "type": "float" } ] },
      { "type": "AudioSource" },
      { "type": "PlayerScript")" + playerFields + R"( } ] })";
  for (const auto& o : course.objects) json += ",\n    " + o;
  json += "\n  ]\n}";
  return json;
}

/// The fixture: loads a course and offers what a player sees of the character.
class PlayerCourse : public ::testing::Test {
 protected:
  explicit PlayerCourse(HostOptions options = SceneFixture::defaultOptions()) : fx(std::move(options)) {
    registerAllTypes(fx.types);
  }
  ~PlayerCourse() override {
    if (observing_) fx.engine().removeObserver(&sounds);
  }

  HostCore& load(const CourseLayout& course) {
    HostCore& host = fx.load(courseJson(course));
    host.engine().addObserver(&sounds);
    observing_ = true;
    return host;
  }

  PlayerScript& player() { return fx.component<PlayerScript>("player"); }
  SceneObject& character() { return fx.object("player"); }
  GameManager& stage() { return fx.component<GameManager>("stage"); }
  Animator& animator() { return fx.component<Animator>("player"); }
  Rigidbody& body() { return fx.component<Rigidbody>("player"); }
  bool anim(const char* name) { return animator().getBool(name); }

  /// A click: pointer down and up at one point within one frame.
  void click(Vec2 at) {
    fx.host().pointerDown(at);
    fx.host().pointerUp();
  }
  /// Runs frames until the character stands on the ground (at most `limit`); true if it did.
  bool runUntilGrounded(int limit = 240) {
    runUntil(fx.host(), [&] { return player().isGround; }, limit);
    return player().isGround;
  }
  /// Lands the character and presses the start button; true when the run is on after this frame.
  [[nodiscard]] bool startRun() {
    if (!runUntilGrounded()) return false;
    click(kStartButtonAt);
    fx.host().runFrame();
    return player().start;
  }
  /// The children of the character with that name (the effects it made).
  int childrenNamed(const std::string& name) {
    int n = 0;
    for (SceneObject* c : character().children()) n += (c->name() == name && !c->destroyPending()) ? 1 : 0;
    return n;
  }
  SceneObject* childNamed(const std::string& name) {
    for (SceneObject* c : character().children())
      if (c->name() == name && !c->destroyPending()) return c;
    return nullptr;
  }
  /// Errors the player itself reported (missing references in its steps).
  int playerErrors() { return fx.host().logLines().count("PlayerScript on"); }

  SceneFixture fx;
  SoundLog sounds;

 private:
  bool observing_ = false;
};

}  // namespace runner::test
