#include "app/balance/balance_runs.hpp"

#include <cmath>
#include <cstring>

#include "app/balance/worker_processes.hpp"
#include "app/headless_play.hpp"
#include "engine/engine.hpp"
#include "engine/log.hpp"
#include "engine/object.hpp"
#include "engine/scene/blueprint.hpp"
#include "engine/scene/loader.hpp"
#include "host/core/host.hpp"
#include "player/player_script.hpp"

namespace runner {

namespace {

/// Hits as a person hears them: each one plays the character's damage clip once (a hit after
/// the run is lost plays nothing, and costs nothing).
class HitCounter final : public EngineObserver {
 public:
  HitCounter(Engine& engine, const PlayerScript& player) : engine_(engine), player_(player) {
    engine_.addObserver(this);
  }
  ~HitCounter() override { engine_.removeObserver(this); }
  HitCounter(const HitCounter&) = delete;
  HitCounter& operator=(const HitCounter&) = delete;

  void soundPlayed(const SceneObject& source, const AudioClip& clip) override {
    if (&source == &player_.object() && &clip == player_.damageSE.get()) ++hits;
  }
  int hits = 0;

 private:
  Engine& engine_;
  const PlayerScript& player_;
};

PlayerScript* findPlayer(Engine& engine) {
  for (const auto& o : engine.objects())
    if (PlayerScript* p = o->getComponent<PlayerScript>()) return p;
  return nullptr;
}

ComponentBlueprint* findComponent(std::vector<ObjectBlueprint>& objects, std::string_view type) {
  for (ObjectBlueprint& o : objects) {
    for (ComponentBlueprint& c : o.components)
      if (c.type != nullptr && c.type->name == type) return &c;
    if (ComponentBlueprint* c = findComponent(o.children, type)) return c;
  }
  return nullptr;
}

/// The scene data's value of a float field, set or added.
void setFloat(ComponentBlueprint& component, const char* name, float value) {
  const FieldInfo* field = component.type->findField(name);
  for (FieldValue& v : component.values) {
    if (v.field == field) {
      v.data = value;
      return;
    }
  }
  component.values.push_back(FieldValue{field, value});
}

HostOptions hostFor(const std::filesystem::path& assets, const BalancePlan& plan) {
  HostOptions options;
  options.assets = assets;
  options.frameTime = plan.frameTime;
  return options;  // no data folder: the store stays in memory and nothing is written
}

}  // namespace

HealthRule healthRule(float health, float damage, float difficulty) {
  HealthRule rule;
  rule.perHit = damage * difficulty;
  if (!(rule.perHit > 0.0f)) return rule;
  // As Damaged computes it, one hit at a time: only health equal to 0 exactly ends the run.
  float h = health;
  for (int hit = 1; hit <= 100000; ++hit) {
    h = h - damage * difficulty;
    rule.after.push_back(h);
    if (h == 0.0f) rule.hitsToEnd = hit;
    if (h <= 0.0f) break;
  }
  return rule;
}

Result<BalanceResults> prepareBalance(const TypeRegistry& types, const std::filesystem::path& assets,
                                      const BalancePlan& plan) {
  BalanceResults results;
  results.plan = plan;
  results.loader = std::make_shared<SceneLoader>(types, assets);
  SceneLoader& loader = *results.loader;
  const bool isPath = plan.scene.find('/') != std::string::npos || plan.scene.ends_with(".json");
  std::filesystem::path file = plan.scene;
  if (!isPath) {
    // The loader's message names the problem with the name itself.
    if (auto named = loader.loadNamed(plan.scene); !named) return named.failure();
    file = loader.fileOf(plan.scene);
  }
  HostOptions options = hostFor(assets, plan);
  bool first = true;
  for (const float difficulty : plan.difficulties) {
    auto loaded = loader.loadFile(file);
    if (!loaded) return loaded.failure();
    ComponentBlueprint* player = findComponent((*loaded)->objects, "PlayerScript");
    if (player == nullptr) return fail(file.string() + ": no object has a PlayerScript, so there is no stage to play");
    // The scene's own value first: the report marks it.
    if (first) {
      HostCore host(types, options);
      host.engine().loadSceneNow(*loaded);
      results.sceneDifficulty = findPlayer(host.engine())->difficultLevel;
      first = false;
    }
    setFloat(*player, "difficultLevel", difficulty);
    HostCore host(types, options);
    host.engine().loadSceneNow(*loaded);
    const PlayerScript& p = *findPlayer(host.engine());
    BalanceStage stage;
    stage.difficulty = p.difficultLevel;
    stage.health = p.playerHelth;
    stage.damage = p.damage;
    if (const SceneObject* goal = p.goal.get()) stage.courseLength = goal->position().z - p.object().position().z;
    stage.scene = std::move(*loaded);
    results.stages.push_back(std::move(stage));
  }
  return results;
}

BalanceRun playBalanceRun(const TypeRegistry& types, const std::filesystem::path& assets, const BalancePlan& plan,
                          const BalanceStage& stage, const Autopilot::Skill& skill) {
  HostCore host(types, hostFor(assets, plan));
  host.engine().loadSceneNow(stage.scene);
  HitCounter hits(host.engine(), *findPlayer(host.engine()));
  StageWatch watch(host.engine());
  Autopilot pilot(host.engine(), Autopilot::Settings{}, skill);
  pilot.attach(host);
  const auto frames = static_cast<std::int64_t>(std::ceil(plan.maxSeconds / static_cast<double>(plan.frameTime)));
  // The outcome is the game's flags; the ending that shows it on screen is not waited for.
  for (std::int64_t i = 0; i < frames && watch.report().outcome == StageReport::Outcome::Unfinished; ++i) {
    host.runFrame();
    watch.afterFrame();
  }
  host.setSource(nullptr);
  const StageReport& r = watch.report();
  BalanceRun run;
  switch (r.outcome) {
    case StageReport::Outcome::GoalReached: run.end = BalanceRun::End::Goal; break;
    case StageReport::Outcome::Lost: run.end = r.fell ? BalanceRun::End::Fell : BalanceRun::End::NoHealth; break;
    case StageReport::Outcome::Unfinished: run.end = BalanceRun::End::Unfinished; break;
  }
  run.seconds = static_cast<float>(r.runSeconds);
  run.distance = r.distance;
  run.hits = hits.hits;
  run.doubleTaps = pilot.doubleTaps();
  run.missedDoubleTaps = pilot.missedDoubleTaps();
  run.errors = host.logLines().count(LogLevel::Error);
  return run;
}

Result<void> playBalance(const TypeRegistry& types, const std::filesystem::path& assets, int jobs,
                         BalanceResults& results) {
  const BalancePlan& plan = results.plan;
  const int skills = static_cast<int>(plan.skills.size());
  const int count = static_cast<int>(results.stages.size()) * skills * plan.runs;
  const auto play = [&](int job, std::span<std::byte> record) {
    const int r = job % plan.runs;
    const int s = (job / plan.runs) % skills;
    const int d = job / (plan.runs * skills);
    const Autopilot::Skill skill = drawSkill(*plan.skills[static_cast<std::size_t>(s)], plan.seed, r);
    const BalanceRun run = playBalanceRun(types, assets, plan, results.stages[static_cast<std::size_t>(d)], skill);
    std::memcpy(record.data(), &run, sizeof run);
  };
  auto records = runInProcesses(jobs, count, sizeof(BalanceRun), play);
  if (!records) return records.failure();
  results.runs.resize(static_cast<std::size_t>(count));
  std::memcpy(results.runs.data(), records->data(), records->size());
  return ok();
}

}  // namespace runner
