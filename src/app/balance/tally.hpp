#pragma once
/// What a group of balance runs came to, and the bins their histograms count in: the numbers the
/// report's tables and plots are made of.
#include <span>
#include <string>
#include <vector>

#include "app/balance/balance_runs.hpp"

namespace runner {

/// What the played runs of a group (a stage and skill, or several stages pooled) came to.
struct Tally {
  int runs = 0;
  int goals = 0;
  int fell = 0;
  int noHealth = 0;
  int unfinished = 0;
  int doubleTaps = 0;
  int missedTaps = 0;
  int errors = 0;
  std::vector<float> goalSeconds;  // sorted
  std::vector<float> goalHealth;   // health when the goal was reached, sorted
  std::vector<int> hits;           // sorted
  std::vector<float> lostAt;       // distances of lost runs, in run order

  double goalShare() const { return runs > 0 ? 100.0 * goals / runs : 0.0; }
};

/// The played runs of skill `skill` on each of `stages`, pooled.
Tally tallyOf(const BalanceResults& results, std::span<const std::size_t> stages, std::size_t skill);

/// The value at fraction p of a sorted list (nearest rank); the list must not be empty.
template <class T>
T atRank(const std::vector<T>& sorted, double p);

/// Equal bins from `low` of `width`, `count` of them, with their labels ("50–100").
struct Bins {
  double low = 0.0;
  double width = 1.0;
  int count = 1;
  int of(double v) const;
  std::string label(int b, const char* unit) const;
  std::vector<std::string> labels(const char* unit) const;
};

/// About `parts` round bins from `low` to `high`.
Bins binsOver(double low, double high, int parts);

/// How many of `values` fall in each bin.
template <class T>
std::vector<double> histogram(const std::vector<T>& values, const Bins& bins) {
  std::vector<double> counts(static_cast<std::size_t>(bins.count), 0.0);
  for (const T v : values) counts[static_cast<std::size_t>(bins.of(static_cast<double>(v)))] += 1.0;
  return counts;
}

}  // namespace runner
