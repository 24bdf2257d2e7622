#include "app/balance/skill_level.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "app/balance/random.hpp"

namespace runner {

namespace {

// Reaction times of people playing a phone game run from about a fifth of a second (quick) to
// half a second (distracted). The aim's wander is in world units on a course whose lanes are a
// few units wide; a missed double tap is a second tap slower than the game's 0.3 s.
constexpr std::array<SkillLevel, 4> kLevels{{
    {"perfect", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {"sharp", 0.2f, 0.04f, 0.5f, 0.15f, 0.05f, 0.03f},
    {"average", 0.3f, 0.06f, 1.2f, 0.3f, 0.2f, 0.1f},
    {"clumsy", 0.5f, 0.1f, 2.5f, 0.6f, 0.4f, 0.15f},
}};

float draw(Random& random, float mean, float spread) {
  if (spread <= 0.0f) return mean;
  return std::max(0.0f, static_cast<float>(static_cast<double>(mean) + static_cast<double>(spread) * random.normal()));
}

}  // namespace


const SkillLevel* findSkillLevel(std::string_view name) {
  for (const SkillLevel& level : kLevels)
    if (name == level.name) return &level;
  return nullptr;
}

std::string skillLevelNames() {
  std::string names;
  for (const SkillLevel& level : kLevels) names += (names.empty() ? "" : ", ") + std::string(level.name);
  return names;
}

Autopilot::Skill drawSkill(const SkillLevel& level, std::uint64_t seed, int run) {
  Random random(Random::seedFor(seed, level.name) + static_cast<std::uint64_t>(run));
  Autopilot::Skill skill;
  skill.reactionSeconds = draw(random, level.reaction, level.reactionSpread);
  skill.steerNoise = draw(random, level.steerNoise, level.steerNoiseSpread);
  skill.missedDoubleTaps = std::min(1.0f, draw(random, level.missedTaps, level.missedTapsSpread));
  const std::uint64_t high = random.next();  // two statements: the order of the draws is fixed
  skill.seed = (high << 32u) | random.next();
  return skill;
}

}  // namespace runner
