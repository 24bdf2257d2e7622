#pragma once
/// Balance runs: a stage played many times by the autopilot with human failings, at several
/// difficulty levels and skills, to show a designer how the stage treats its players.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "app/autopilot.hpp"
#include "app/balance/skill_level.hpp"
#include "engine/result.hpp"

namespace runner {

class SceneLoader;
class TypeRegistry;
struct SceneBlueprint;

/// What to play.
struct BalancePlan {
  /// The stage: a scene name (from the scenes folder) or a scene file.
  std::string scene = "Proposal3";
  /// Values of the character's `difficultLevel` to play at, in report order.
  std::vector<float> difficulties;
  /// Skill levels to play, in report order.
  std::vector<const SkillLevel*> skills;
  /// Runs per difficulty and skill.
  int runs = 0;
  std::uint64_t seed = 1;
  /// A run that has shown no outcome after this much game time counts as unfinished.
  double maxSeconds = 180.0;
  float frameTime = 1.0f / 60.0f;
};

/// How one run went.
struct BalanceRun {
  enum class End : std::uint8_t { Goal, Fell, NoHealth, Unfinished };
  End end = End::Unfinished;
  /// Game seconds from the start press to the outcome (or to the last frame).
  float seconds = 0.0f;
  /// Distance along the course from the start when the run ended.
  float distance = 0.0f;
  /// Hits taken (each one sounds the character's damage clip).
  std::int32_t hits = 0;
  std::int32_t doubleTaps = 0;
  std::int32_t missedDoubleTaps = 0;
  /// Error lines the game logged.
  std::int32_t errors = 0;
};
static_assert(std::is_trivially_copyable_v<BalanceRun>, "runs travel between processes as bytes");

/// The stage as each difficulty sets it up: what the health rule works from.
struct BalanceStage {
  float difficulty = 0.0f;
  float health = 0.0f;
  float damage = 0.0f;
  /// Distance from the character's start to the goal.
  float courseLength = 0.0f;
  /// The scene data with `difficultLevel` set.
  std::shared_ptr<const SceneBlueprint> scene;
};

/// What the health rule makes of a difficulty: health after each hit until it lands on 0
/// exactly (a run then ends) or passes below it (it never will).
struct HealthRule {
  /// Health lost per hit (damage × difficulty, as the game computes it).
  float perHit = 0.0f;
  /// Health after hit 1, 2, … up to and including the first at or below 0 (empty when a hit
  /// costs nothing).
  std::vector<float> after;
  /// Hits that end a run; 0: none ever does.
  int hitsToEnd = 0;
};

/// Applies the health rule: hits as Damaged makes them, from `health`.
HealthRule healthRule(float health, float damage, float difficulty);

/// Everything a report is made from.
struct BalanceResults {
  BalancePlan plan;
  /// Holds the assets the stages' scene data points at.
  std::shared_ptr<SceneLoader> loader;
  /// The scene's own `difficultLevel`.
  float sceneDifficulty = 0.0f;
  /// One per difficulty, in plan order.
  std::vector<BalanceStage> stages;
  /// Run r of skill s at difficulty d is runs[(d × skills + s) × runs + r].
  std::vector<BalanceRun> runs;

  const BalanceRun& run(std::size_t difficulty, std::size_t skill, int r) const {
    return runs[(difficulty * plan.skills.size() + skill) * static_cast<std::size_t>(plan.runs) +
                static_cast<std::size_t>(r)];
  }
};

/// Loads the stage once per difficulty, or says why it cannot be played: no such scene, errors in
/// it, no character.
Result<BalanceResults> prepareBalance(const TypeRegistry& types, const std::filesystem::path& assets,
                                      const BalancePlan& plan);

/// Plays one run of a prepared stage with a pilot of `skill`.
BalanceRun playBalanceRun(const TypeRegistry& types, const std::filesystem::path& assets, const BalancePlan& plan,
                          const BalanceStage& stage, const Autopilot::Skill& skill);

/// Plays every run of the plan over `jobs` processes into results.runs; the runs are the same
/// for any number of jobs. Fails with one line when a worker fails.
Result<void> playBalance(const TypeRegistry& types, const std::filesystem::path& assets, int jobs,
                         BalanceResults& results);

}  // namespace runner
