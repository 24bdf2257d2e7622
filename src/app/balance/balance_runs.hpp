#pragma once
/// Balance runs: a stage played many times by the autopilot with human failings, at several
/// difficulty levels and skills (and, in a sweep, at several values of chosen fields), to show a
/// designer how the stage treats its players.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "app/autopilot.hpp"
#include "app/balance/skill_level.hpp"
#include "app/balance/sweep.hpp"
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
  /// Runs per difficulty and skill (and point of the sweep's grid).
  int runs = 0;
  std::uint64_t seed = 1;
  /// The fields swept; none: the stage as the scene sets it.
  SweepGrid sweep;
  /// The goal share, in percent, whose nearest swept value the report names per skill; below 0:
  /// none asked for.
  double targetShare = -1.0;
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
  /// The character's health when the run ended.
  float health = 0.0f;
  /// Hits taken (each one sounds the character's damage clip).
  std::int32_t hits = 0;
  std::int32_t doubleTaps = 0;
  std::int32_t missedDoubleTaps = 0;
  /// Error lines the game logged.
  std::int32_t errors = 0;
};
static_assert(std::is_trivially_copyable_v<BalanceRun>, "runs travel between processes as bytes");

/// The stage as one difficulty and one point of the sweep's grid set it up.
struct BalanceStage {
  float difficulty = 0.0f;
  /// Which of the plan's difficulties, and which point of its grid (0 without a sweep).
  std::size_t difficultyIndex = 0;
  std::size_t point = 0;
  /// What the health rule works from.
  float health = 0.0f;
  float damage = 0.0f;
  /// Distance from the character's start to the goal.
  float courseLength = 0.0f;
  /// The scene data with `difficultLevel` and the swept fields set (null in merged shards, which
  /// play nothing).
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

/// A slice of a plan's runs, for playing the plan on several machines: run i belongs to the
/// slice i mod count, so that every slice has a share of each difficulty, skill and value.
struct BalanceShard {
  int index = 0;  ///< 0 … count-1
  int count = 1;
  bool holds(std::size_t run) const { return run % static_cast<std::size_t>(count) == static_cast<std::size_t>(index); }
};

/// Everything a report is made from.
struct BalanceResults {
  BalancePlan plan;
  /// Holds the assets the stages' scene data points at.
  std::shared_ptr<SceneLoader> loader;
  /// The scene file's text, hashed: the shards of one plan agree on it.
  std::uint64_t sceneHash = 0;
  /// The scene's own `difficultLevel`.
  float sceneDifficulty = 0.0f;
  /// Stage d × points + p is difficulty d at grid point p.
  std::vector<BalanceStage> stages;
  /// Run r of skill s on stage t is runs[(t × skills + s) × runs + r].
  std::vector<BalanceRun> runs;
  /// Whether each run was played; one whose worker died was not (nor, in a shard, another
  /// shard's).
  std::vector<std::uint8_t> played;
  /// Why runs are missing: a line for each failure met, in the order met.
  std::vector<std::string> failures;

  std::size_t runIndex(std::size_t stage, std::size_t skill, int r) const {
    return (stage * plan.skills.size() + skill) * static_cast<std::size_t>(plan.runs) + static_cast<std::size_t>(r);
  }
  const BalanceRun& run(std::size_t stage, std::size_t skill, int r) const { return runs[runIndex(stage, skill, r)]; }
  bool wasPlayed(std::size_t stage, std::size_t skill, int r) const { return played[runIndex(stage, skill, r)] != 0; }
  /// The stage of difficulty d at grid point p.
  std::size_t stageOf(std::size_t d, std::size_t p) const { return d * plan.sweep.points() + p; }
  /// Runs of the plan not played.
  std::size_t missingRuns() const;
};

/// The most stages (difficulties × points of the grid) a plan may have: each is scene data held
/// in memory.
inline constexpr std::size_t kMostStages = 1000;
/// The most runs per difficulty and skill, and in all: every run's record is held in memory.
inline constexpr std::int64_t kMostRuns = 1'000'000;
inline constexpr std::int64_t kMostRunsInAll = 10'000'000;

/// Loads the stage once per difficulty and grid point, or says why it cannot be played: no such
/// scene, errors in it, no character, a swept field that is not there, a value that does not fit
/// its field. All of it before any run.
Result<BalanceResults> prepareBalance(const TypeRegistry& types, const std::filesystem::path& assets,
                                      const BalancePlan& plan);

/// Plays one run of a prepared stage with a pilot of `skill`.
BalanceRun playBalanceRun(const TypeRegistry& types, const std::filesystem::path& assets, const BalancePlan& plan,
                          const BalanceStage& stage, const Autopilot::Skill& skill);

/// Plays the runs of `shard` over `jobs` processes into results.runs, marking each played; the
/// runs are the same for any number of jobs and shards. A worker that dies leaves its runs
/// unplayed, with a line in results.failures; fails only when no worker can be started.
Result<void> playBalance(const TypeRegistry& types, const std::filesystem::path& assets, int jobs,
                         BalanceResults& results, BalanceShard shard = {});

}  // namespace runner
