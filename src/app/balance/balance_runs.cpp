/*
 * Turns a balance plan into played runs in two steps that must be called in order. prepareBalance
 * loads the scene once per difficulty and grid point into results.stages; playBalance sizes its
 * work from those stages and spreads the runs over worker processes. Each run starts from the
 * stage's scene data in a HostCore of its own, so no game state passes from one run to the next. A
 * single flat run index, made of stage, skill and run number, ties together sharding, job
 * numbering and where a result is stored.
 */
#include "app/balance/balance_runs.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/balance/swept_scene.hpp"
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
  // Registers with the engine here and leaves it in the destructor, so a counter must be destroyed
  // before its engine. Copying is deleted because a copy would deregister without ever having
  // registered.
  HitCounter(Engine& engine, const PlayerScript& player) : engine_(engine), player_(player) {
    engine_.addObserver(this);
  }
  ~HitCounter() override { engine_.removeObserver(this); }
  HitCounter(const HitCounter&) = delete;
  HitCounter& operator=(const HitCounter&) = delete;

  void soundPlayed(const SceneObject& source, const AudioClip& clip) override {
    // Compared by address: the same clip from another object, or another clip from the character,
    // is not a hit.
    if (&source == &player_.object() && &clip == player_.damageSE.get()) ++hits;
  }
  int hits = 0;

 private:
  Engine& engine_;
  const PlayerScript& player_;
};

// The first match in the engine's object order, or null. Callers dereference the result, relying
// on prepareBalance having turned away a scene file without a PlayerScript.
PlayerScript* findPlayer(Engine& engine) {
  for (const auto& o : engine.objects())
    if (PlayerScript* p = o->getComponent<PlayerScript>()) return p;
  return nullptr;
}

// Searches depth first: an object's own components, then its children, then the next sibling. The
// pointer leads into the vectors, so it holds only until they are resized.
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
  // Fields are matched by their FieldInfo address. A value already present is overwritten in
  // place, so the field does not end up listed twice with two values.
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

/// The scene's field as the loaded component reads it (JSON), or "" when no object of the running
/// scene has it (a template's field).
std::string loadedValue(const Engine& engine, const SweptField& f) {
  const SceneObject* o = engine.findObject(f.object);
  if (o == nullptr) return "";
  for (const auto& c : o->components()) {
    if (c->type().name != f.component) continue;
    if (const FieldInfo* field = c->type().findField(f.field)) return formatField(*field, *c);
  }
  return "";
}

/// The scene file of a stage given by name or as a file.
Result<std::filesystem::path> stageFile(SceneLoader& loader, const std::string& scene) {
  // A slash or a .json ending marks a path, which is returned unchecked; loadFile reports a bad
  // one later. "Proposal3" has neither, so the loader looks it up by name.
  if (scene.find('/') != std::string::npos || scene.ends_with(".json")) return std::filesystem::path(scene);
  // The loader's message names the problem with the name itself.
  if (auto named = loader.loadNamed(scene); !named) return named.failure();
  return loader.fileOf(scene);
}

/// The stage as the engine sets it up from `scene`: what the health rule works from.
BalanceStage readStage(Engine& engine) {
  const PlayerScript& p = *findPlayer(engine);
  BalanceStage stage;
  stage.difficulty = p.difficultLevel;
  stage.health = p.playerHelth;
  stage.damage = p.damage;
  // Signed distance along z; without a goal the length stays 0.
  if (const SceneObject* goal = p.goal.get()) stage.courseLength = goal->position().z - p.object().position().z;
  return stage;
}

}  // namespace

HealthRule healthRule(float health, float damage, float difficulty) {
  HealthRule rule;
  rule.perHit = damage * difficulty;
  // Written as a negation so that NaN is turned away along with zero and negative costs; the rule
  // then has no steps and hitsToEnd 0.
  if (!(rule.perHit > 0.0f)) return rule;
  // As Damaged computes it, one hit at a time: only health equal to 0 exactly ends the run.
  float h = health;
  // Health 100 and damage 20 at difficulty 1 give 80, 60, 40, 20, 0, so hitsToEnd is 5. At 1.5
  // they give 70, 40, 10, -20: zero is stepped over and hitsToEnd stays 0. The cap ends the loop
  // when a cost is so small that rounding leaves h unchanged.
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
  auto file = stageFile(loader, plan.scene);
  if (!file) return file.failure();
  auto base = loader.loadFile(*file);
  if (!base) return base.failure();
  if (findComponent((*base)->objects, "PlayerScript") == nullptr)
    return fail(file->string() + ": no object has a PlayerScript, so there is no stage to play");
  SweptScene scenes(loader, *file, results.plan.sweep);
  if (auto opened = scenes.open(types, **base); !opened) return opened.failure();
  results.sceneHash = scenes.hash();
  const HostOptions options = hostFor(assets, plan);
  // A reference into results.plan, so the scene values and indices written below reach the caller
  // in the results; the plan argument is left as it was.
  std::vector<SweptField>& swept = results.plan.sweep.fields;
  {
    // The scene's own values first: the report marks them.
    HostCore host(types, options);
    host.engine().loadSceneNow(*base);
    results.sceneDifficulty = findPlayer(host.engine())->difficultLevel;
    // Must be read before the stages are built, since the loop below compares each stage's loaded
    // value with this text.
    for (SweptField& f : swept) f.sceneValue = loadedValue(host.engine(), f);
  }
  const std::size_t points = results.plan.sweep.points();
  // Difficulty outside, grid point inside: this order is what stageOf counts on. With 3 points,
  // difficulty 1 at point 2 is stage 1 × 3 + 2 = 5.
  for (std::size_t d = 0; d < plan.difficulties.size(); ++d) {
    for (std::size_t p = 0; p < points; ++p) {
      auto loaded = scenes.load(p);
      if (!loaded) return loaded.failure();
      // Set after the scene is loaded for its grid point, so the plan's difficulty replaces
      // whatever the data held.
      setFloat(*findComponent((*loaded)->objects, "PlayerScript"), "difficultLevel", plan.difficulties[d]);
      HostCore host(types, options);
      host.engine().loadSceneNow(*loaded);
      BalanceStage stage = readStage(host.engine());
      stage.difficultyIndex = d;
      stage.point = p;
      stage.scene = std::move(*loaded);
      for (std::size_t f = 0; f < swept.size(); ++f) {
        // Both sides are text from formatField, so like is compared with like. The first match is
        // kept, and a field with no readable scene value is never matched.
        if (swept[f].sceneIndex < 0 && !swept[f].sceneValue.empty() && loadedValue(host.engine(), swept[f]) == swept[f].sceneValue)
          swept[f].sceneIndex = static_cast<int>(results.plan.sweep.valueIndex(p, f));
      }
      results.stages.push_back(std::move(stage));
    }
  }
  return results;
}

BalanceRun playBalanceRun(const TypeRegistry& types, const std::filesystem::path& assets, const BalancePlan& plan,
                          const BalanceStage& stage, const Autopilot::Skill& skill) {
  // Declared first so that it outlives the counter, watch and pilot, which hold on to its engine.
  // The scene is loaded before them because findPlayer needs its objects.
  HostCore host(types, hostFor(assets, plan));
  host.engine().loadSceneNow(stage.scene);
  HitCounter hits(host.engine(), *findPlayer(host.engine()));
  StageWatch watch(host.engine());
  Autopilot pilot(host.engine(), Autopilot::Settings{}, skill);
  pilot.attach(host);
  // Rounded up so that a fraction of a frame still gets played: 180 seconds over a float 1/60
  // comes to just under 10800 and becomes 10800.
  const auto frames = static_cast<std::int64_t>(std::ceil(plan.maxSeconds / static_cast<double>(plan.frameTime)));
  // The outcome is the game's flags; the ending that shows it on screen is not waited for.
  for (std::int64_t i = 0; i < frames && watch.report().outcome == StageReport::Outcome::Unfinished; ++i) {
    host.runFrame();
    watch.afterFrame();
  }
  // Clears the host's source while the pilot still exists, as the pilot is destroyed before the
  // host.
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
  run.health = findPlayer(host.engine())->playerHelth;
  run.hits = hits.hits;
  run.doubleTaps = pilot.doubleTaps();
  run.missedDoubleTaps = pilot.missedDoubleTaps();
  run.errors = host.logLines().count(LogLevel::Error);
  return run;
}

std::size_t BalanceResults::missingRuns() const {
  // Before playBalance the list is empty and the count is 0; after one shard, the runs of the
  // other shards count as missing.
  return static_cast<std::size_t>(std::count(played.begin(), played.end(), std::uint8_t{0}));
}

Result<void> playBalance(const TypeRegistry& types, const std::filesystem::path& assets, int jobs,
                         BalanceResults& results, BalanceShard shard) {
  const BalancePlan& plan = results.plan;
  const std::size_t skills = plan.skills.size();
  const std::size_t runs = static_cast<std::size_t>(plan.runs);
  const std::size_t count = results.stages.size() * skills * runs;
  const auto step = static_cast<std::size_t>(shard.count);
  const auto first = static_cast<std::size_t>(shard.index);
  // The division rounds up: 10 runs in 4 shards give shard 1 three runs (1, 5, 9) and shard 3 two
  // (3, 7). The test keeps the unsigned subtraction from wrapping when there are fewer runs than
  // shards.
  const std::size_t mine = count > first ? (count - first + step - 1) / step : 0;
  // Job j of this process is run first + j × step of the plan.
  const auto play = [&](int job, std::span<std::byte> record) {
    const std::size_t i = first + static_cast<std::size_t>(job) * step;
    // Undoes runIndex. With 10 runs and 3 skills, i = 47 is run 7 of skill 1 on stage 1, and (1 ×
    // 3 + 1) × 10 + 7 is 47 again.
    const auto r = static_cast<int>(i % runs);
    const std::size_t s = (i / runs) % skills;
    const std::size_t stage = i / (runs * skills);
    // Drawn from the level, seed and run number, not from stage, job or shard, so run r takes the
    // same draw to each difficulty and splitting the work differently changes nothing.
    const Autopilot::Skill skill = drawSkill(*plan.skills[s], plan.seed, r);
    const BalanceRun run = playBalanceRun(types, assets, plan, results.stages[stage], skill);
    std::memcpy(record.data(), &run, sizeof run);
  };
  auto records = runInProcesses(jobs, static_cast<int>(mine), sizeof(BalanceRun), play);
  if (!records) return records.failure();
  // Sized for the whole plan even in a shard, so run indices mean the same in every shard. Earlier
  // results stay untouched if the workers could not be started.
  results.runs.assign(count, BalanceRun{});
  results.played.assign(count, 0);
  for (std::size_t j = 0; j < mine; ++j) {
    // An undelivered record keeps its default run and a played mark of 0.
    if (records->delivered[j] == 0) continue;
    const std::size_t i = first + j * step;
    std::memcpy(&results.runs[i], records->bytes.data() + j * sizeof(BalanceRun), sizeof(BalanceRun));
    results.played[i] = 1;
  }
  results.failures = std::move(records->failures);
  return ok();
}

}  // namespace runner
