// How solid the ground feels and how the camera holds the character, measured in the headless
// host: how deep the character's capsule sinks into the ground on the shipped goal run and on a
// table of small scenes (slopes at the run and dash speeds, landings from a height), the climb at
// the wall, what plays at load, and the opening camera's figures. Prints one table; run it from
// anywhere (the assets are found beside the sources, or in RUNNER_ASSETS).
//
// A sink depth is how far the capsule's lowest point is below the surface straight under it,
// found by a ray down onto the "Ground" layer. "after physics" is the pose the physics step leaves
// (read before any frame step moves the character by code); "drawn" is the pose at the end of
// the frame, which adds that frame's advance by code into a rising slope.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/autopilot.hpp"
#include "app/game_types.hpp"
#include "engine/animation.hpp"
#include "engine/audio.hpp"
#include "engine/engine.hpp"
#include "engine/object.hpp"
#include "engine/physics.hpp"
#include "engine/rendering.hpp"
#include "engine/time.hpp"
#include "host/core/host.hpp"
#include "host/core/input_script.hpp"
#include "player/player_script.hpp"
#include "stage/game_manager.hpp"
#include "support/game_setup.hpp"

namespace runner {
namespace {

using bench::assetsFolder;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kScreenWidth = 540;
constexpr int kScreenHeight = 960;

// How far the lowest point of `target`'s capsule is below the ground straight under it; false
// when there is no ground under it within reach.
bool sinkDepth(Engine& engine, const SceneObject& target, LayerMask ground, float& depth) {
  const auto* capsule = target.getComponent<CapsuleCollider>();
  if (capsule == nullptr) return false;
  const Vec3 centre = target.position() + capsule->center;
  const float lowest = centre.y - 0.5f * capsule->height;
  RaycastHit hit;
  const Vec3 from = centre + Vec3(0.0f, capsule->height, 0.0f);
  if (!raycast(engine, from, Vec3(0.0f, -1.0f, 0.0f), 3.0f * capsule->height + 20.0f, ground, hit)) return false;
  depth = hit.point.y - lowest;
  return true;
}

// Reads the sink depth of its target at its frame step. Placed first in a scene, it runs before
// every other frame step, so it sees the pose the physics left.
class SinkProbe final : public Behaviour {
 public:
  Ref<SceneObject> target;
  LayerMask ground;

  static void describe(Describe<SinkProbe>& d) {
    d.type("SinkProbe");
    d.field<&SinkProbe::target>("target");
    d.field<&SinkProbe::ground>("ground");
  }

  void onUpdate() override {
    float d = 0.0f;
    hasDepth = target.get() != nullptr && sinkDepth(engine(), *target, ground, d);
    depth = d;
  }

  bool hasDepth = false;
  float depth = 0.0f;
};

// Moves its object forward by `speed` each frame, as the character's run does.
class CodeMover final : public Behaviour {
 public:
  float speed = 0.8f;
  static void describe(Describe<CodeMover>& d) {
    d.type("CodeMover");
    d.field<&CodeMover::speed>("speed");
  }
  void onUpdate() override {
    Vec3 p = object().position();
    p.z += speed;
    object().setPosition(p);
  }
};

TypeRegistry& types() {
  static TypeRegistry t = [] {
    TypeRegistry r;
    registerAllTypes(r);
    r.add<SinkProbe>();
    r.add<CodeMover>();
    return r;
  }();
  return t;
}

std::unique_ptr<HostCore> loadText(const std::string& text, const char* name) {
  HostOptions options;
  options.assets = assetsFolder();
  options.frameTime = kFrame;
  options.screenWidth = kScreenWidth;
  options.screenHeight = kScreenHeight;
  auto host = std::make_unique<HostCore>(types(), options);
  if (auto loaded = host->loadSceneText(text, name); !loaded) {
    for (const std::string& e : loaded.errors()) std::fprintf(stderr, "%s\n", e.c_str());
    std::exit(1);
  }
  return host;
}

// Depths over a run: the deepest, and the longest stretch of frames deeper than a limit.
struct Depths {
  float deepest = -1.0e9f;
  int longestOver2cm = 0;
  int longestOver1cm = 0;
  int over2 = 0, over1 = 0;
  void add(float d) {
    deepest = std::max(deepest, d);
    over2 = d > 0.02f ? over2 + 1 : 0;
    over1 = d > 0.01f ? over1 + 1 : 0;
    longestOver2cm = std::max(longestOver2cm, over2);
    longestOver1cm = std::max(longestOver1cm, over1);
  }
};

// --- Small scenes ----------------------------------------------------------------------------------

const char* const kCharacter = R"({ "id": "body", "position": [0, %g, %g], "components": [
    { "type": "Rigidbody", "mass": 1, "freezeRotationX": true, "freezeRotationY": true,
      "freezeRotationZ": true, "friction": 0 },
    { "type": "CapsuleCollider", "radius": 0.5, "height": 2 } %s ] })";

std::string smallScene(const std::string& objects) {
  return R"({ "settings": { "fixedStep": 0.016666668, "gravity": [0, -9.81, 0], "layers": { "8": "Ground" } },
    "objects": [ { "id": "probe", "components": [ { "type": "SinkProbe", "target": "body", "ground": ["Ground"] } ] },
    )" + objects + " ] }";
}

std::string groundBox(const char* id, float x, float y, float z, float rotX, float sx, float sy, float sz) {
  char buf[512];
  std::snprintf(buf, sizeof buf,
                R"({ "id": "%s", "tag": "Ground", "layer": "Ground", "position": [%g, %g, %g], "rotation": [%g, 0, 0],
    "scale": [%g, %g, %g], "components": [ { "type": "BoxCollider", "size": [1, 1, 1], "center": [0, -0.5, 0] } ] })",
                id, x, y, z, rotX, sx, sy, sz);
  return buf;
}

std::string character(float y, float z, float speed) {
  char mover[96] = "";
  if (speed > 0.0f) std::snprintf(mover, sizeof mover, R"(, { "type": "CodeMover", "speed": %g })", speed);
  char buf[768];
  std::snprintf(buf, sizeof buf, kCharacter, y, z, mover);
  return buf;
}

// A flat approach, then a slope of `degrees` rising over 60 units from z = 0; the body is moved
// up it by code at `speed` per frame. Depths count while the body is over the slope.
void slopeRow(float degrees, float speed) {
  const float length = 60.0f;
  const float rad = degrees * 3.14159265f / 180.0f;
  const std::string objects = groundBox("flat", 0, 0, -10, 0, 20, 1, 20) + "," +
                              groundBox("slope", 0, 0.5f * length * std::sin(rad), 0.5f * length * std::cos(rad),
                                        -degrees, 20, 2, length) +
                              "," + character(1.0f, -6.0f, speed);
  auto host = loadText(smallScene(objects), "slope.json");
  Engine& engine = host->engine();
  SceneObject& body = *engine.findObject("body");
  auto& probe = *engine.findObject("probe")->getComponent<SinkProbe>();
  LayerMask ground{1u << 8};
  Depths afterPhysics, drawn;
  bool through = false;
  while (body.position().z < 0.8f * length * std::cos(rad) && engine.time().frameCount < 2000) {
    host->runFrame();
    if (body.position().z < 1.0f) continue;
    if (probe.hasDepth) afterPhysics.add(probe.depth);
    float d = 0.0f;
    if (sinkDepth(engine, body, ground, d)) drawn.add(d);
    // Below the slope's surface by more than the capsule's height: it went through.
    if (body.position().y < (body.position().z * std::tan(rad)) - 2.0f) through = true;
  }
  char deepest[32];
  std::snprintf(deepest, sizeof deepest, "%.3f", static_cast<double>(afterPhysics.deepest));
  std::printf("| slope %2.0f° at %.1f / frame | %s | %.3f | %d |\n", static_cast<double>(degrees),
              static_cast<double>(speed), through ? "through the slope" : deepest, static_cast<double>(drawn.deepest),
              afterPhysics.longestOver2cm);
}

// A body dropped with its lowest point `height` above a floor.
void landingRow(float height) {
  const std::string objects = groundBox("floor", 0, 0, 0, 0, 20, 1, 20) + "," + character(height + 1.0f, 0.0f, 0.0f);
  auto host = loadText(smallScene(objects), "landing.json");
  Engine& engine = host->engine();
  auto& probe = *engine.findObject("probe")->getComponent<SinkProbe>();
  Depths depths;
  int touchdown = -1, framesOver1cm = 0;
  for (int f = 1; f <= 240; ++f) {
    host->runFrame();
    if (!probe.hasDepth) continue;
    depths.add(probe.depth);
    if (touchdown < 0 && probe.depth >= -0.01f) touchdown = f;
    if (touchdown >= 0 && probe.depth > 0.01f) framesOver1cm = f - touchdown + 1;
  }
  std::printf("| landing from %2.0f | %.3f | frames deeper than 0.01 after touching down: %d |\n",
              static_cast<double>(height), static_cast<double>(depths.deepest), framesOver1cm);
}

// --- The shipped stage -------------------------------------------------------------------------

struct SoundCount final : EngineObserver {
  int atLoad = 0;
  Engine* engine = nullptr;
  void soundPlayed(const SceneObject&, const AudioClip&) override {
    if (engine->time().frameCount <= 2) ++atLoad;
  }
};

std::string shippedStage() {
  std::ifstream in(assetsFolder() / "scenes" / "Proposal3.json");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stage with `from` replaced by `to` (once); exits when `from` is not there.
std::string changed(std::string scene, const std::string& from, const std::string& to) {
  const std::size_t at = scene.find(from);
  if (at == std::string::npos) {
    std::fprintf(stderr, "feel_probe: Proposal3.json has no %s\n", from.c_str());
    std::exit(1);
  }
  return scene.replace(at, from.size(), to);
}

// One run of the stage: the recorded input `inputName` (from assets/inputs), or the autopilot
// when it is null. `label` names the run's rows.
void stageRun(const std::string& stageText, const char* inputName, const char* label) {
  // The probe goes first among the scene's objects, so that its frame step runs first.
  const std::string scene =
      changed(stageText, "\"objects\": [", R"("objects": [ { "id": "feelProbe", "components": [
      { "type": "SinkProbe", "target": "player", "ground": ["Ground"] } ] },)");
  auto host = loadText(scene, "Proposal3.json");
  Engine& engine = host->engine();
  Autopilot pilot(engine);
  std::int64_t frames = 2400;
  if (inputName != nullptr) {
    auto script = InputScript::load((assetsFolder() / "inputs" / inputName).string());
    if (!script) {
      std::fprintf(stderr, "%s\n", script.message().c_str());
      std::exit(1);
    }
    host->script() = std::move(*script);
  } else {
    pilot.attach(*host);
  }
  SoundCount sounds;
  sounds.engine = &engine;
  engine.addObserver(&sounds);

  SceneObject& player = *engine.findObject("player");
  auto& ps = *player.getComponent<PlayerScript>();
  auto& animator = *player.getComponent<Animator>();
  auto& probe = *engine.findObject("feelProbe")->getComponent<SinkProbe>();
  SceneObject& cameraObject = *engine.findObject("mainCamera");
  const Camera& camera = *cameraObject.getComponent<Camera>();
  const GameManager& stage = *engine.findObject("stage")->getComponent<GameManager>();
  const LayerMask ground{1u << 8};

  Depths slopeRun, slopeDash, flat, drawn;
  bool landingAtLoad = false;
  float smallestPixels = 1.0e9f, farthestBehind = 0.0f;
  Vec3 lastCamera = cameraObject.position();
  std::vector<float> cameraSpeed;  // per frame, from the start control to the goal
  std::vector<std::size_t> attachments;
  bool wasAttached = false;
  int climbs = 0;
  float overshoot = -1.0e9f;
  int sinceClimb = 1000;
  // At the wall, as each frame ends (drawn): how far the capsule is inside the wall's face (z = 440,
  // its top at y = -1), the largest step back along the course, and the camera's largest change of
  // step from one frame to the next, from z = 425 to a second after the climb; the camera's largest
  // change of step anywhere from the start control to the goal, for comparison.
  float inTheWall = -1.0e9f, stepBack = 0.0f, cameraJolt = 0.0f, cameraJoltRun = 0.0f;
  std::int64_t worstWallFrame = -1, worstJoltFrame = -1;
  Vec3 lastAt = player.position(), cameraStep{0.0f};
  std::int64_t goalFrame = -1;
  std::int64_t outcomeFrame = -1;
  for (std::int64_t f = 1; f <= frames && !(inputName == nullptr && pilot.finished()); ++f) {
    // A second of the ending, then the run is over.
    if (outcomeFrame > 0 && f > outcomeFrame + 60) break;
    if (outcomeFrame < 0 && (stage.stageCear || stage.gameOver)) outcomeFrame = f;
    host->runFrame();
    if (f <= 2 && animator.getBool("Landing")) landingAtLoad = true;
    if (probe.hasDepth) {
      RaycastHit hit;
      const bool onSlope = raycast(engine, player.position() + Vec3(0, 2, 0), Vec3(0, -1, 0), 40.0f, ground, hit) &&
                           hit.object != nullptr && hit.object->id() == "slope";
      if (onSlope) {
        (ps.dashOn ? slopeDash : slopeRun).add(probe.depth);
      } else {
        flat.add(probe.depth);
      }
    }
    float d = 0.0f;
    if (sinkDepth(engine, player, ground, d)) drawn.add(d);

    // The climb: how many, and how high the capsule's lowest point gets over the ledge (the
    // ground piece the wall leads up to, its top at y = 0) from the last climbing frame on.
    if (ps.climOn && sinceClimb > 0) ++climbs;
    sinceClimb = ps.climOn ? 0 : sinceClimb + 1;
    if (sinceClimb < 30 && climbs > 0) overshoot = std::max(overshoot, player.position().y - 1.0f);

    const Vec3 cam = cameraObject.position();
    const Vec3 at = player.position();
    // The step is taken every frame, so that the first frame measured is compared with the step
    // before it, not with none.
    const Vec3 step = cam - lastCamera;
    const float jolt = length(step - cameraStep);
    cameraStep = step;
    if (at.z > 425.0f && (climbs == 0 || sinceClimb <= 60)) {
      const float in = at.y - 1.0f < -1.05f ? at.z + 0.5f - 440.0f : -1.0e9f;
      if (in > inTheWall) inTheWall = in, worstWallFrame = f;
      stepBack = std::max(stepBack, lastAt.z - at.z);
      cameraJolt = std::max(cameraJolt, jolt);
    }
    lastAt = at;
    if (ps.start && !stage.stageCear) {
      const Vec3 top = camera.worldToScreenPoint(player.position() + Vec3(0, 1, 0), kScreenWidth, kScreenHeight);
      const Vec3 bottom = camera.worldToScreenPoint(player.position() - Vec3(0, 1, 0), kScreenWidth, kScreenHeight);
      smallestPixels = std::min(smallestPixels, std::fabs(top.y - bottom.y));
      farthestBehind = std::max(farthestBehind, player.position().z - cam.z);
      const bool attached = cameraObject.parent() == &player;
      if (attached && !wasAttached) attachments.push_back(cameraSpeed.size());
      wasAttached = attached;
      cameraSpeed.push_back(length(cam - lastCamera));
      if (jolt > cameraJoltRun) cameraJoltRun = jolt, worstJoltFrame = f;
    }
    if (stage.stageCear && goalFrame < 0) goalFrame = f;
    lastCamera = cam;
  }
  engine.removeObserver(&sounds);
  // The largest change of the camera's speed from one frame to the next around each attachment
  // (two frames before it to three after).
  float largestJump = 0.0f;
  for (std::size_t k : attachments)
    for (std::size_t i = k >= 2 ? k - 2 : 1; i <= k + 3 && i < cameraSpeed.size(); ++i)
      if (i >= 1 && cameraSpeed[i - 1] > 0.0f)
        largestJump = std::max(largestJump, std::fabs(cameraSpeed[i] - cameraSpeed[i - 1]) / cameraSpeed[i - 1]);

  auto depth = [](const Depths& x) {
    char buf[96];
    if (x.deepest < -100.0f) return std::string("—");
    std::snprintf(buf, sizeof buf, "%.3f (%d frames deeper than 0.02)", static_cast<double>(x.deepest), x.longestOver2cm);
    return std::string(buf);
  };
  std::printf("| %s | outcome | %s |\n", label,
              goalFrame > 0 ? ("goal at frame " + std::to_string(goalFrame)).c_str()
                            : (ps.fallMiss ? "fell" : (stage.gameOver ? "lost" : "none")));
  std::printf("| %s | slope, running / dashing | %s / %s |\n", label, depth(slopeRun).c_str(), depth(slopeDash).c_str());
  std::printf("| %s | floors and landings | %s |\n", label, depth(flat).c_str());
  std::printf("| %s | drawn (end of frame), anywhere | %.3f |\n", label, static_cast<double>(drawn.deepest));
  if (climbs > 0) {
    std::printf("| %s | wall | %d climb(s), highest lowest point over the ledge %.3f |\n", label, climbs,
                static_cast<double>(overshoot));
    std::printf("| %s | wall, drawn | deepest in its face %.3f (frame %lld), largest step back %.3f, camera's step "
                "changing by at most %.3f a frame |\n",
                label, static_cast<double>(std::max(inTheWall, -1.0f)), static_cast<long long>(worstWallFrame),
                static_cast<double>(stepBack), static_cast<double>(cameraJolt));
  }
  std::printf("| %s | at load | %d sound(s), landing animation %s |\n", label, sounds.atLoad,
              landingAtLoad ? "yes" : "no");
  std::printf("| %s | camera, start to goal | character at least %.0f px tall on %dx%d, at most %.1f behind, "
              "speed change at the attachment %.0f%%, step changing by at most %.3f a frame (frame %lld) |\n",
              label, static_cast<double>(smallestPixels), kScreenWidth, kScreenHeight,
              static_cast<double>(farthestBehind), static_cast<double>(100.0f * largestJump),
              static_cast<double>(cameraJoltRun), static_cast<long long>(worstJoltFrame));
}

}  // namespace
}  // namespace runner

int main() {
  using namespace runner;
  std::printf("| case | deepest after physics | drawn | longest stretch deeper than 0.02 (frames) |\n|---|---|---|---|\n");
  for (float degrees : {6.0f, 12.0f, 20.0f})
    for (float speed : {0.8f, 1.6f}) slopeRow(degrees, speed);
  std::printf("\n| case | deepest | recovery |\n|---|---|---|\n");
  for (float h : {2.0f, 5.0f, 10.0f}) landingRow(h);
  std::printf("\n| run | figure | value |\n|---|---|---|\n");
  const std::string stage = shippedStage();
  stageRun(stage, "goal_run.txt", "goal_run.txt");
  stageRun(stage, "fall_run.txt", "fall_run.txt");
  stageRun(stage, nullptr, "autopilot");
  // The third dash ring taken out: the character reaches the wall at the run speed.
  const std::string noRing = changed(stage, R"("id": "dashRing3", "template": "DashRing",)", R"("id": "dashRing3",)");
  stageRun(noRing, nullptr, "autopilot, no dash at the wall");
  return 0;
}
