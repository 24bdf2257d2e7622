#pragma once
/// The kinds of player that balance runs put on a stage: each level is a crowd of people, and
/// each run draws one person from it.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/autopilot.hpp"

namespace runner {

/// A skill level: the mean and spread of the three ways a person falls short of the autopilot.
struct SkillLevel {
  const char* name = "";
  /// Seconds from seeing a place on the course to acting on it (mean, standard deviation).
  float reaction = 0.0f;
  float reactionSpread = 0.0f;
  /// World units by which the aim wanders (mean, standard deviation).
  float steerNoise = 0.0f;
  float steerNoiseSpread = 0.0f;
  /// Share of double taps that come too slowly (mean, standard deviation).
  float missedTaps = 0.0f;
  float missedTapsSpread = 0.0f;
};

/// The level of that name, or null: "perfect" (the autopilot itself), "sharp", "average" or
/// "clumsy".
const SkillLevel* findSkillLevel(std::string_view name);
/// The names joined with ", " (for error lines).
std::string skillLevelNames();

/// The person of run `run` at `level` for `seed`: each value drawn from a normal around the
/// level's mean (no less than 0; a share no more than 1), and the seed of the person's own
/// moment-to-moment noise. Depends on the level's name, the seed and the run only, so run i of
/// a level is the same person at every difficulty.
Autopilot::Skill drawSkill(const SkillLevel& level, std::uint64_t seed, int run);

}  // namespace runner
