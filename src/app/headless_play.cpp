/*
 * Plays a scene without a display and reports how it went. playStage loads the scene, attaches the
 * pilot, then alternates host.runFrame with StageWatch::afterFrame, so the watch reads the state
 * each frame left behind. The watch keeps a StageReport up to date, and the progress lines and the
 * summary are made from it. playHeadless adds a host of its own, the delivery of attribution
 * events and the choice of exit status.
 */
#include "app/headless_play.hpp"

#include <cmath>

#include "app/autopilot.hpp"
#include "app/warning_echo.hpp"
#include "engine/engine.hpp"
#include "engine/log.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "host/core/attribution_delivery.hpp"
#include "host/core/host.hpp"
#include "player/player_script.hpp"
#include "stage/game_manager.hpp"

namespace runner {

namespace {

// speedShown returns a reference, so its empty answer must be a string that outlives the call.
const std::string kNothing;

std::string format(const char* fmt, auto... args) {
  char buf[256];
  // snprintf returns the length the whole text needs, not what fitted, so a longer text is cut to
  // 255 characters. A negative result, an error, gives an empty string.
  const int n = std::snprintf(buf, sizeof buf, fmt, args...);
  return std::string(buf, n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
}

}  // namespace

// Takes the first object with a PlayerScript and starts a fresh report for it, keeping only the
// frame count, which runs on across scenes. Without a goal object the goal is put at the start, so
// the course length is 0.
bool StageWatch::find() {
  for (const auto& o : engine_.objects()) {
    if (PlayerScript* p = o->getComponent<PlayerScript>()) {
      player_ = p;
      stage_ = p->gameManager.get();
      const SceneObject* goal = p->goal.get();
      startZ_ = lastZ_ = o->position().z;
      goalZ_ = goal != nullptr ? goal->position().z : startZ_;
      const std::int64_t frames = report_.frames;
      report_ = StageReport{};
      report_.frames = frames;
      report_.health = lastHealth_ = p->playerHelth;
      report_.maxHealth = p->playerMaxHelth;
      report_.courseLength = goalZ_ - startZ_;
      return true;
    }
  }
  return false;
}

void StageWatch::afterFrame() {
  report_.frames = engine_.time().frameCount;
  // Searches only while there is no character to watch; until one is found, only the frame count
  // moves.
  if (player_.isMissing() && !find()) return;
  const PlayerScript& p = *player_;
  const double now = engine_.time().timeAsDouble;
  // Taken before this frame's flags are read, so the frame that brings the outcome is still
  // counted. From the next one on, hits, health, time and distance stay as they were.
  const bool over = report_.outcome != StageReport::Outcome::Unfinished;
  if (!report_.started && p.start) {
    report_.started = true;
    startTime_ = now;
    startZ_ = lastZ_;  // where it stood: this frame's step has already run
    report_.courseLength = goalZ_ - startZ_;
  }
  // Must follow the start check, which needs the position of the frame before: a character at 2.0
  // that steps to 2.1 in its starting frame has already covered 0.1 m.
  lastZ_ = p.object().position().z;
  if (!over) {
    // Counted until the run ends: the one health the lost run takes at zero is not a hit.
    report_.hits += p.hitsSince(lastHealth_);
    // Moves on only after hitsSince has been given the health of the frame before.
    lastHealth_ = p.playerHelth;
    report_.health = std::max(p.playerHelth, 0.0f);
    if (report_.started) {
      report_.runSeconds = now - startTime_;
      report_.distance = p.object().position().z - startZ_;
    }
    if (const GameManager* stage = stage_.get()) {
      if (stage->stageCear || stage->gameOver) {
        // If both flags are set in the same frame, the goal wins.
        report_.outcome = stage->stageCear ? StageReport::Outcome::GoalReached : StageReport::Outcome::Lost;
        report_.fell = p.fallMiss;
        report_.outcomeFrame = engine_.time().frameCount;
      }
    }
  }
}

const std::string& StageWatch::speedShown() const {
  const PlayerScript* p = player_.get();
  const Text* label = p != nullptr ? p->speedMeterText.get() : nullptr;
  return label != nullptr ? label->text() : kNothing;
}

const std::string& StageWatch::sceneName() const { return engine_.activeSceneName(); }

std::string StageWatch::progressLine() const {
  const double t = engine_.time().timeAsDouble;
  if (player_.isMissing())
    return format("%4.0f s  %-10s (no stage yet)", t, sceneName().c_str());
  return format("%4.0f s  %-10s distance %5.1f m of %.0f m  %-10s  health %.0f", t, sceneName().c_str(),
                static_cast<double>(report_.distance), static_cast<double>(report_.courseLength),
                speedShown().c_str(), static_cast<double>(report_.health));
}

std::string StageWatch::summary() const {
  const StageReport& r = report_;
  std::string out;
  switch (r.outcome) {
    case StageReport::Outcome::GoalReached: out += "outcome: goal reached\n"; break;
    case StageReport::Outcome::Lost:
      out += r.fell ? "outcome: lost (fell off the course)\n" : "outcome: lost (no health left)\n";
      break;
    case StageReport::Outcome::Unfinished:
      out += r.started ? "outcome: none (the run had not ended)\n" : "outcome: none (the run never started)\n";
      break;
  }
  out += format("time:    %.2f s of running\n", r.runSeconds);
  out += format("course:  %.1f m of %.0f m\n", static_cast<double>(r.distance), static_cast<double>(r.courseLength));
  out += format("health:  %.0f of %.0f\n", static_cast<double>(r.health), static_cast<double>(r.maxHealth));
  out += format("hits:    %d\n", r.hits);
  return out;
}

Result<StageReport> playStage(HostCore& host, Autopilot& pilot, const HeadlessPlayOptions& options) {
  if (auto loaded = host.loadScene(options.scene); !loaded) return loaded.failure();
  StageWatch watch(host.engine());
  pilot.attach(host);
  const float dt = host.options().frameTime;
  std::int64_t nextLine = 1;
  for (std::int64_t i = 0; i < options.maxFrames && !pilot.finished(); ++i) {
    host.runFrame();
    watch.afterFrame();
    // The game asked for a scene it cannot have: nothing can come of the run from here on.
    if (!host.engine().sceneLoad()) break;
    // A line for each whole second of game time.
    const auto second = static_cast<std::int64_t>(std::floor(host.engine().time().timeAsDouble + 0.5 * dt));
    // The half frame added above absorbs rounding in the clock: at 1/60 s per frame, 0.99999
    // counts as second 1, not 0. Setting nextLine from the second reached gives one line, not
    // several, when a long frame jumps over some.
    if (second >= nextLine) {
      nextLine = second + 1;
      if (options.out != nullptr) std::fprintf(options.out, "%s\n", watch.progressLine().c_str());
    }
  }
  // In playHeadless the pilot is declared after the host and so destroyed before it; the host must
  // not keep a source that is gone.
  host.setSource(nullptr);
  StageReport report = watch.report();
  // The watch does not record failed loads, so the engine's account is added to the copy returned.
  // A scene that fails to load in mid-run still gives a successful Result, and callers have to
  // test unloadedScene.
  report.unloadedScene = host.engine().unloadedScene();
  report.loadErrors = host.engine().sceneLoad().errors();
  if (options.out != nullptr && report.unloadedScene.empty()) std::fprintf(options.out, "%s", watch.summary().c_str());
  return report;
}

int playHeadless(const TypeRegistry& types, const HostOptions& hostOptions, std::FILE* out) {
  HostCore host(types, hostOptions);
  cli::WarningEcho warnings(host.engine().log(), host.logLines());
  Autopilot pilot(host.engine());
  HeadlessPlayOptions options;
  options.out = out;
  std::fprintf(out, "runner: no display, so the autopilot plays \"%s\" headless\n", options.scene.c_str());
  Result<StageReport> report = playStage(host, pilot, options);
  // Nothing was played, so this returns without delivering attribution events.
  if (!report) return cli::reportSceneNotLoaded(options.scene, report.errors());
  if (!report->unloadedScene.empty()) {
    cli::reportSceneNotLoaded(report->unloadedScene, report->loadErrors);
    deliverAttribution(host);
    return cli::kSceneLoadFailed;
  }
  deliverAttribution(host);
  // Logged errors outrank the outcome: a run that reached the goal but logged one still returns 1.
  const int errorsLogged = host.logLines().count(LogLevel::Error);
  if (errorsLogged > 0) {
    for (const LogLine& line : host.logLines().lines)
      if (line.level == LogLevel::Error) std::fprintf(stderr, "frame %lld: %s\n", static_cast<long long>(line.frame), line.text.c_str());
    return 1;
  }
  // A lost run counts as played to its end and returns 0, unlike in runAutopilot, where only
  // reaching the goal does.
  return report->outcome == StageReport::Outcome::Unfinished ? 1 : 0;
}

}  // namespace runner
