/*
 * Sums up the played runs of one skill over a set of stages, and provides the ranks and bins for
 * presenting them. tallyOf() counts each run, then sorts the times, health and hits, because
 * atRank() reads its result by position. The bins take their round widths from the plot code's
 * step rule.
 */
#include "app/balance/tally.hpp"

#include <algorithm>
#include <cmath>

#include "app/balance/svg_plot.hpp"

namespace runner {

namespace {

// Each end adds to its own counter. Times and health come only from runs that reached the goal,
// and lostAt gets a distance for both kinds of loss.
void count(Tally& t, const BalanceRun& run) {
  ++t.runs;
  t.doubleTaps += run.doubleTaps;
  t.missedTaps += run.missedDoubleTaps;
  t.errors += run.errors;
  t.hits.push_back(run.hits);
  switch (run.end) {
    case BalanceRun::End::Goal:
      ++t.goals;
      t.goalSeconds.push_back(run.seconds);
      t.goalHealth.push_back(run.health);
      break;
    case BalanceRun::End::Fell:
      ++t.fell;
      t.lostAt.push_back(run.distance);
      break;
    case BalanceRun::End::NoHealth:
      ++t.noHealth;
      t.lostAt.push_back(run.distance);
      break;
    case BalanceRun::End::Unfinished: ++t.unfinished; break;
  }
}

}  // namespace

Tally tallyOf(const BalanceResults& results, std::span<const std::size_t> stages, std::size_t skill) {
  Tally t;
  // Runs that were not played are skipped, so t.runs can be less than stages times runs.
  for (const std::size_t stage : stages)
    for (int r = 0; r < results.plan.runs; ++r)
      if (results.wasPlayed(stage, skill, r)) count(t, results.run(stage, skill, r));
  std::sort(t.goalSeconds.begin(), t.goalSeconds.end());
  std::sort(t.goalHealth.begin(), t.goalHealth.end());
  std::sort(t.hits.begin(), t.hits.end());
  return t;
}

template <class T>
T atRank(const std::vector<T>& sorted, double p) {
  // Takes the nearest rank, without interpolating: for 10 values, p = 0.5 gives rank 5 and so
  // index 4. A p of 0 is lifted to rank 1. The vector must be sorted and not empty.
  const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(sorted.size())));
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}
// The template's body is in this file, so another element type needs its own line here to link.
template float atRank(const std::vector<float>&, double);
template int atRank(const std::vector<int>&, double);

// Values beyond either end are counted in the first or last bin.
int Bins::of(double v) const { return std::clamp(static_cast<int>(std::floor((v - low) / width)), 0, count - 1); }

std::string Bins::label(int b, const char* unit) const {
  // Bins one wide that start at a whole number are labelled by that number alone, "3" instead of
  // "3–4".
  if (width == 1.0 && std::floor(low) == low) return plainNumber(low + b) + unit;
  return plainNumber(low + width * b) + "–" + plainNumber(low + width * (b + 1)) + unit;
}

std::vector<std::string> Bins::labels(const char* unit) const {
  std::vector<std::string> out;
  for (int b = 0; b < count; ++b) out.push_back(label(b, unit));
  return out;
}

Bins binsOver(double low, double high, int parts) {
  Bins bins;
  bins.width = roundStep(high - low, parts);
  bins.low = std::floor(low / bins.width) * bins.width;
  // The extra bin holds a high value that falls on an edge: 0 to 10 in 5 parts gives a width of 2
  // and 6 bins, the last starting at 10.
  bins.count = std::max(1, static_cast<int>(std::floor((high - bins.low) / bins.width)) + 1);
  return bins;
}

}  // namespace runner
