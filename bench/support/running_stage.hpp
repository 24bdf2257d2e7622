#pragma once
// The player benchmarks' stage, shared with the allocation tests: the character with everything
// it drives, the stage manager, the opening, overview and goal cameras, and N ground pieces under
// "GroundBundle", the run started and the character kept running on the ground.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/core/host.hpp"
#include "player/player_script.hpp"
#include "support/game_setup.hpp"

namespace runner::bench {

constexpr float kPieceLength = 10.0f;

// A stage as the game builds one: the character with everything it drives, the stage manager,
// the opening, overview and goal cameras, and the course's ground pieces under "GroundBundle".
inline std::string stageScene(int pieces) {
  std::string json = R"({ "scene": "PlayerBench",
  "settings": { "layers": { "0": "Default", "8": "Ground" }, "seed": 5 },
  "templates": [
    { "id": "piece", "tag": "Ground", "layer": "Ground", "components": [
        { "type": "BoxCollider", "size": [20, 1, 10] },
        { "type": "Renderer", "material": "materials/ground.json", "size": [20, 1, 10] },
        { "type": "GroundDissolveController", "player": "player" } ] },
    { "id": "aura", "name": "DashAura" },
    { "id": "wind", "name": "Wind", "components": [ { "type": "ParticleSystem", "rateOverTime": 40 } ] },
    { "id": "jump", "name": "JumpEffect" }
  ],
  "objects": [
    { "id": "stage", "components": [ { "type": "GameManager", "ReStartButton": "restart",
        "GroundBundle": "GroundBundle", "GoalCameraControllerScript": "goalCamera", "playerTransform": "player" } ] },
    { "id": "restart" },
    { "id": "canvas", "components": [ { "type": "Canvas" } ], "children": [
      { "id": "hp", "components": [ { "type": "RectTransform" }, { "type": "Slider" } ] },
      { "id": "speed", "components": [ { "type": "RectTransform" }, { "type": "Text" } ] },
      { "id": "slide", "components": [ { "type": "RectTransform" }, { "type": "Image" } ] },
      { "id": "startButton", "components": [ { "type": "RectTransform" }, { "type": "Image" } ] },
      { "id": "flash", "components": [ { "type": "RectTransform" }, { "type": "Image", "raycastTarget": false } ] }
    ] },
    { "id": "player", "tag": "Player", "position": [0, 0.05, 0], "components": [
      { "type": "Rigidbody", "freezeRotationX": true, "freezeRotationY": true, "freezeRotationZ": true },
      { "type": "CapsuleCollider", "radius": 0.5, "height": 2, "center": [0, 1, 0] },
      { "type": "Animator", "parameters": [
        { "name": "Start", "type": "bool" }, { "name": "Clim", "type": "bool" },
        { "name": "FirstAirJump", "type": "bool" }, { "name": "isGround", "type": "bool" },
        { "name": "AirDrop", "type": "bool" }, { "name": "Landing", "type": "bool" },
        { "name": "Miss", "type": "bool" }, { "name": "Goal", "type": "bool" },
        { "name": "run", "type": "float" } ],
        "states": [ { "name": "run", "when": { "Start": true, "run": { ">": 0.1 } } }, { "name": "idle" } ] },
      { "type": "AudioSource" },
      { "type": "PlayerScript", "runSpeed": 0.8, "slideSpeed": 24, "difficultLevel": 1, "dethFallLine": -30,
        "groundLayer": ["Ground"], "hpSlider": "hp", "startButton": "startButton", "slideButton": "slide",
        "gameManager": "stage", "speedUpWind": "wind", "dashAuraPrefab": "aura", "jumpEfect": "jump",
        "speedMeterText": "speed", "landingSE": "sounds/landing.wav", "damageSE": "sounds/damage.wav",
        "DamageImg": "flash" } ] },
    { "id": "mainCamera", "position": [0, 3, -7], "components": [
      { "type": "Camera", "isMain": true },
      { "type": "StartCameraFollow", "player": "player", "offset": [0, 3, -7], "PlayerScript": "player" } ] },
    { "id": "overviewCamera", "position": [0, 14, -22], "components": [
      { "type": "Camera" }, { "type": "CameraScript", "target": "player", "offset": [0, 14, -22] } ] },
    { "id": "goalCamera", "position": [3, 2, -3], "components": [
      { "type": "Camera" }, { "type": "GoalCameraControllerScript", "player": "player", "offset": [3, 2, -3] } ] },
    { "id": "GroundBundle", "children": [)";
  for (int i = 0; i < pieces; ++i) {
    if (i > 0) json += ',';
    json += R"({ "id": "p)" + std::to_string(i) + R"(", "template": "piece", "position": [0, -0.5, )" +
            std::to_string(static_cast<float>(i) * kPieceLength) + "] }";
  }
  json += "] } ] }";
  return json;
}

struct Stage {
  std::unique_ptr<HostCore> host;
  PlayerScript* player = nullptr;
  SceneObject* character = nullptr;
  float courseEnd = 0.0f;

  /// Back to the start of the course before the character runs off its end, so that every frame
  /// measured is a running frame on the ground.
  void keepOnCourse() {
    const Vec3 p = character->position();
    if (p.z > courseEnd) character->setPosition(Vec3(p.x, p.y, 0.0f));
    host->logLines().lines.clear();  // the stage manager's frame-rate line, kept by the host
  }
};

inline Stage makeStage(int pieces) {
  Stage s;
  HostOptions options;
  options.assets = assetsFolder();
  s.host = std::make_unique<HostCore>(types(), options);
  if (auto loaded = s.host->loadSceneText(stageScene(pieces)); !loaded) {
    for (const auto& e : loaded.errors()) std::fprintf(stderr, "%s\n", e.c_str());
    std::abort();
  }
  Engine& engine = s.host->engine();
  s.character = engine.findObject("player");
  s.player = s.character->getComponent<PlayerScript>();
  s.courseEnd = static_cast<float>(pieces - 3) * kPieceLength;
  // Land, then start the run the way the start control does.
  for (int i = 0; i < 120 && !s.player->isGround; ++i) s.host->runFrame();
  engine.invoke(*s.player, "startMove", 0.0f);
  s.host->run(120);  // past the start, the landing pair and the wind effect's creation
  if (!s.player->start || !s.player->isGround || s.host->logLines().count("PlayerScript on") != 0) {
    std::fprintf(stderr, "the stage does not run cleanly (no physics, not started or errors)\n");
    std::abort();
  }
  return s;
}

}  // namespace runner::bench
