#pragma once
// A generated course of any length, for the course benchmarks and the course's recorded trace:
// a runner moving forward on a physics body, the HUD label that shows its distance, five trigger
// gates it runs through, and N ground pieces, each a static box that fades with its own
// GroundDissolveController.
#include <charconv>
#include <string>
#include <string_view>

#include "app/game_types.hpp"
#include "engine/physics.hpp"
#include "engine/reflect.hpp"
#include "engine/ui.hpp"

namespace runner::course {

/// Length of one ground piece along z, world units.
constexpr float kPieceLength = 2.0f;
/// Trigger gates on the course, the first 10 units in, then every 20 units.
constexpr int kGates = 5;

/// Runs its body forward at a steady speed, keeping what gravity does to y; back to the start of
/// the course when it reaches the end, so that every frame is a frame on the course. Counts the
/// gates it enters.
class CourseRunner : public Behaviour {
 public:
  float speed = 10.0f;
  float courseEnd = 0.0f;
  int gatesEntered = 0;
  static void describe(Describe<CourseRunner>& d) {
    d.type("CourseRunner");
    d.field<&CourseRunner::speed>("speed");
    d.field<&CourseRunner::courseEnd>("courseEnd");
    d.field<&CourseRunner::gatesEntered>("gatesEntered");
  }
  void onStart() override { body = getComponent<Rigidbody>(); }
  void onUpdate() override {
    const Vec3 v = body->velocity();
    body->setVelocity(Vec3(0.0f, v.y, speed));
    if (object().position().z > courseEnd) object().setPosition(Vec3(0.0f, 1.0f, 0.0f));
  }
  void onTriggerEnter(const Contact&) override { ++gatesEntered; }

 private:
  Ref<Rigidbody> body;
};

/// A HUD label showing the runner's distance, written every frame into the label's own storage.
class DistanceLabel : public Behaviour {
 public:
  Ref<SceneObject> runner;
  static void describe(Describe<DistanceLabel>& d) {
    d.type("DistanceLabel");
    d.field<&DistanceLabel::runner>("runner");
  }
  void onStart() override { label = getComponent<Text>(); }
  void onUpdate() override {
    char text[32] = "Distance: ";
    const auto end = std::to_chars(text + 10, text + sizeof text, static_cast<int>(runner->position().z)).ptr;
    label->setText(std::string_view(text, static_cast<std::size_t>(end - text)));
  }

 private:
  Ref<Text> label;
};

/// The game's types and the two above.
inline TypeRegistry& types() {
  static TypeRegistry t = [] {
    TypeRegistry r;
    registerAllTypes(r);
    r.add<CourseRunner>();
    r.add<DistanceLabel>();
    return r;
  }();
  return t;
}

/// How the pieces hang in the scene: under one "GroundBundle" parent, as a stage holds them, or
/// each at the scene's root (which shows what the parent's transform costs each piece).
enum class Layout { Bundle, Root };

/// Whether a camera rides behind the runner, as the stage's follows its character (for drawing
/// the course; the traced course has none).
enum class Camera { None, Riding };

/// The course as scene data; piece i has the id "p<i>" and lies at z = i × kPieceLength.
inline std::string courseScene(int pieces, Layout layout, Camera camera = Camera::None) {
  const float end = static_cast<float>(pieces - 2) * kPieceLength;
  std::string json = R"({ "settings": { "layers": { "0": "Default", "8": "Ground" } },
  "templates": [ { "id": "piece", "tag": "Ground", "layer": "Ground", "components": [
      { "type": "BoxCollider", "size": [6, 1, 2] },
      { "type": "Renderer", "material": "materials/ground.json", "size": [6, 1, 2] },
      { "type": "GroundDissolveController", "player": "runner" } ] } ],
  "objects": [
    { "id": "runner", "tag": "Player", "position": [0, 1, 0], "components": [
        { "type": "Rigidbody", "freezeRotationX": true, "freezeRotationY": true, "freezeRotationZ": true },
        { "type": "CapsuleCollider", "radius": 0.5, "height": 2 },
        { "type": "CourseRunner", "courseEnd": )" + std::to_string(end) + R"( } ])" +
                     (camera == Camera::Riding ? R"(, "children": [ { "id": "camera", "position": [0, 3, -7],
        "rotation": [12, 0, 0], "components": [ { "type": "Camera", "isMain": true, "farClip": 600 } ] } ])" : "") +
                     R"( },
    { "id": "canvas", "components": [ { "type": "Canvas" } ], "children": [
        { "id": "label", "components": [ { "type": "RectTransform", "anchoredPosition": [0, 400] },
            { "type": "Text", "text": "Distance: 0" }, { "type": "DistanceLabel", "runner": "runner" } ] } ] })";
  for (int g = 0; g < kGates; ++g) {
    json += R"(, { "id": "gate)" + std::to_string(g) + R"(", "position": [0, 1, )" + std::to_string(10 + 20 * g) +
            R"(], "components": [ { "type": "BoxCollider", "isTrigger": true, "size": [6, 3, 1] } ] })";
  }
  json += layout == Layout::Bundle ? R"(, { "id": "GroundBundle", "children": [)" : ",";
  for (int i = 0; i < pieces; ++i) {
    if (i > 0) json += ',';
    json += R"({ "id": "p)" + std::to_string(i) + R"(", "template": "piece", "position": [0, -0.5, )" +
            std::to_string(static_cast<float>(i) * kPieceLength) + "] }";
  }
  json += layout == Layout::Bundle ? "] } ] }" : "] }";
  return json;
}

}  // namespace runner::course
