#include "app/balance/balance_report.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/balance/svg_plot.hpp"

namespace runner {

namespace {

std::string printed(const char* fmt, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, value);
  return buf;
}

/// What the runs of one difficulty and skill came to.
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
  std::vector<int> hits;           // sorted
  std::vector<float> lostAt;       // distances of lost runs, in run order

  double goalShare() const { return runs > 0 ? 100.0 * goals / runs : 0.0; }
};

Tally tally(const BalanceResults& results, std::size_t d, std::size_t s) {
  Tally t;
  for (int r = 0; r < results.plan.runs; ++r) {
    const BalanceRun& run = results.run(d, s, r);
    ++t.runs;
    t.doubleTaps += run.doubleTaps;
    t.missedTaps += run.missedDoubleTaps;
    t.errors += run.errors;
    t.hits.push_back(run.hits);
    switch (run.end) {
      case BalanceRun::End::Goal:
        ++t.goals;
        t.goalSeconds.push_back(run.seconds);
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
  std::sort(t.goalSeconds.begin(), t.goalSeconds.end());
  std::sort(t.hits.begin(), t.hits.end());
  return t;
}

/// The value at fraction p of a sorted list (nearest rank).
template <class T>
T atRank(const std::vector<T>& sorted, double p) {
  const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(sorted.size())));
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

/// Equal bins from `low` of `width`, `count` of them, with their labels ("50–100").
struct Bins {
  double low = 0.0;
  double width = 1.0;
  int count = 1;
  int of(double v) const { return std::clamp(static_cast<int>(std::floor((v - low) / width)), 0, count - 1); }
  std::string label(int b, const char* unit) const {
    if (width == 1.0 && std::floor(low) == low) return plainNumber(low + b) + unit;
    return plainNumber(low + width * b) + "–" + plainNumber(low + width * (b + 1)) + unit;
  }
  std::vector<std::string> labels(const char* unit) const {
    std::vector<std::string> out;
    for (int b = 0; b < count; ++b) out.push_back(label(b, unit));
    return out;
  }
};

Bins binsOver(double low, double high, int parts) {
  Bins bins;
  bins.width = roundStep(high - low, parts);
  bins.low = std::floor(low / bins.width) * bins.width;
  bins.count = std::max(1, static_cast<int>(std::floor((high - bins.low) / bins.width)) + 1);
  return bins;
}

template <class T>
std::vector<double> histogram(const std::vector<T>& values, const Bins& bins) {
  std::vector<double> counts(static_cast<std::size_t>(bins.count), 0.0);
  for (const T v : values) counts[static_cast<std::size_t>(bins.of(static_cast<double>(v)))] += 1.0;
  return counts;
}

std::string joined(const std::vector<std::string>& cells) {
  std::string row = "|";
  for (const std::string& c : cells) row += " " + c + " |";
  return row + "\n";
}

std::string ruleRow(std::size_t columns) {
  std::string row = "|";
  for (std::size_t i = 0; i < columns; ++i) row += "---|";
  return row + "\n";
}

std::string healthAfter(const HealthRule& rule, float health) {
  if (rule.after.empty()) return plainNumber(health) + " (a hit costs nothing)";
  std::string out;
  const std::size_t n = rule.after.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (n > 6 && i == 3) {
      out += ", …";
      i = n - 3;
    }
    out += (out.empty() ? "" : ", ") + printed("%.6g", static_cast<double>(rule.after[i]));
  }
  return out;
}

std::string healthVerdict(const HealthRule& rule) {
  if (rule.after.empty()) return "**never**: hits cost no health";
  if (rule.hitsToEnd > 0) return "at hit " + std::to_string(rule.hitsToEnd);
  return "**never**: health passes 0 without landing on it";
}

std::string secondsCell(const Tally& t) {
  if (t.goalSeconds.empty()) return "—";
  return printed("%.2f", atRank(t.goalSeconds, 0.5)) + " (" + printed("%.2f", atRank(t.goalSeconds, 0.1)) + "–" +
         printed("%.2f", atRank(t.goalSeconds, 0.9)) + ")";
}

}  // namespace

std::string difficultyText(float difficulty) { return printed("%.6g", static_cast<double>(difficulty)); }

namespace {

/// The report, written one section at a time: the page in `md_`, each plot as a file of its own.
class ReportWriter {
 public:
  explicit ReportWriter(const BalanceResults& results);
  /// The page first, then the plots.
  std::vector<ReportFile> files() &&;

 private:
  void writeHeader();
  void writeSkills();
  void writeHealth();
  void writeOutcomes();
  void writeHistograms();
  void writeGoalSharePlot();
  void writeDifficultyPlots();

  /// A difficulty wherever the report names it, with whether hits can end its runs at all.
  std::string difficultyName(std::size_t d) const;
  /// A row per difficulty and skill, a column per bin.
  template <class ValuesOf>
  std::string histogramTable(const Bins& bins, ValuesOf valuesOf) const;

  const BalanceResults& results_;
  const BalancePlan& plan_;
  std::size_t difficulties_ = 0;
  std::size_t skills_ = 0;
  std::vector<std::vector<Tally>> tallies_;  // [difficulty][skill]
  std::vector<HealthRule> rules_;            // per difficulty
  /// Bins shared by every difficulty, so that their plots compare.
  Bins distanceBins_, timeBins_, hitBins_;
  std::string md_;
  std::vector<ReportFile> plots_;
};

ReportWriter::ReportWriter(const BalanceResults& results)
    : results_(results), plan_(results.plan), difficulties_(results.stages.size()), skills_(results.plan.skills.size()) {
  tallies_.resize(difficulties_);
  for (std::size_t d = 0; d < difficulties_; ++d)
    for (std::size_t s = 0; s < skills_; ++s) tallies_[d].push_back(tally(results_, d, s));
  for (const BalanceStage& stage : results_.stages) rules_.push_back(healthRule(stage.health, stage.damage, stage.difficulty));

  float longest = 1.0f;
  for (const BalanceStage& stage : results_.stages) longest = std::max(longest, stage.courseLength);
  distanceBins_ = binsOver(0.0, static_cast<double>(longest), 10);
  float fastest = 1e30f, slowest = -1e30f;
  int mostHits = 0;
  for (const auto& row : tallies_) {
    for (const Tally& t : row) {
      if (!t.goalSeconds.empty()) {
        fastest = std::min(fastest, t.goalSeconds.front());
        slowest = std::max(slowest, t.goalSeconds.back());
      }
      mostHits = std::max(mostHits, t.hits.back());
    }
  }
  if (fastest > slowest) fastest = slowest = 0.0f;
  timeBins_ = binsOver(static_cast<double>(fastest), static_cast<double>(slowest), 10);
  hitBins_.count = mostHits + 1;
}

std::vector<ReportFile> ReportWriter::files() && {
  writeHeader();
  writeSkills();
  writeHealth();
  writeOutcomes();
  writeHistograms();
  writeGoalSharePlot();
  writeDifficultyPlots();
  std::vector<ReportFile> files;
  files.push_back(ReportFile{"report.md", std::move(md_)});
  for (ReportFile& plot : plots_) files.push_back(std::move(plot));
  return files;
}

std::string ReportWriter::difficultyName(std::size_t d) const {
  const float v = results_.stages[d].difficulty;
  std::string notes = v == results_.sceneDifficulty ? "the scene's" : "";
  if (rules_[d].hitsToEnd == 0) notes += notes.empty() ? "never by hits" : ", never by hits";
  return difficultyText(v) + (notes.empty() ? "" : " (" + notes + ")");
}

void ReportWriter::writeHeader() {
  std::string difficultyList, skillList;
  for (std::size_t d = 0; d < difficulties_; ++d)
    difficultyList += (d > 0 ? "," : "") + difficultyText(results_.stages[d].difficulty);
  for (std::size_t s = 0; s < skills_; ++s) skillList += (s > 0 ? "," : "") + std::string(plan_.skills[s]->name);
  md_ += "# Balance runs of " + plan_.scene + "\n\n";
  md_ += "    runner balance --scene " + plan_.scene + " --runs " + std::to_string(plan_.runs) + " --difficulty " +
         difficultyList + " --skill " + skillList + " --seed " + std::to_string(plan_.seed) + "\n\n";
  md_ += std::to_string(plan_.runs) + " runs per difficulty and skill, at " +
         printed("%.6g", 1.0 / static_cast<double>(plan_.frameTime)) +
         " frames per second; a run that shows no outcome within " + printed("%.0f", plan_.maxSeconds) +
         " s of game time is counted as having none. The autopilot plays through the pointer, as a "
         "person would; a skill makes it see the course late, aim off its line and miss double taps, "
         "each person drawn from the seed. Run i of a skill is the same person at every difficulty, "
         "so the difficulties are compared on the same players.\n\n";
}

void ReportWriter::writeSkills() {
  md_ += "| skill | reaction, s | aim wander, units | double taps missed |\n" + ruleRow(4);
  for (const SkillLevel* level : plan_.skills) {
    md_ += joined({level->name, printed("%.2f", level->reaction) + " ± " + printed("%.2f", level->reactionSpread),
                   printed("%.2f", level->steerNoise) + " ± " + printed("%.2f", level->steerNoiseSpread),
                   printed("%.0f", 100.0 * level->missedTaps) + " ± " +
                       printed("%.0f", 100.0 * level->missedTapsSpread) + " %"});
  }
}

void ReportWriter::writeHealth() {
  md_ += "\n## Health at each difficulty\n\n";
  md_ += "A hit costs `damage` × `difficultLevel` health; a run ends by hits only when health lands on 0 "
         "exactly. A difficulty whose hits step over 0 never ends a run by hits: its players are lost "
         "only by falling.\n\n";
  md_ += "| difficulty | health | per hit | health after each hit | hits end a run |\n" + ruleRow(5);
  for (std::size_t d = 0; d < difficulties_; ++d) {
    const BalanceStage& stage = results_.stages[d];
    const HealthRule& rule = rules_[d];
    md_ += joined({difficultyName(d), plainNumber(stage.health), printed("%.6g", static_cast<double>(rule.perHit)),
                   healthAfter(rule, stage.health), healthVerdict(rule)});
  }
}

void ReportWriter::writeOutcomes() {
  md_ += "\n## Outcomes\n\n";
  md_ += "![Share of runs reaching the goal](goal-share.svg)\n\n";
  md_ += "| difficulty | skill | runs | goal | lost: fell | lost: no health | no outcome | time to goal, s: median (10–90 %) | "
         "hits: median, most | double taps missed |\n" +
         ruleRow(10);
  int errors = 0;
  for (std::size_t d = 0; d < difficulties_; ++d) {
    for (std::size_t s = 0; s < skills_; ++s) {
      const Tally& t = tallies_[d][s];
      errors += t.errors;
      md_ += joined({difficultyName(d), plan_.skills[s]->name, std::to_string(t.runs),
                     std::to_string(t.goals) + " (" + printed("%.1f", t.goalShare()) + " %)", std::to_string(t.fell),
                     std::to_string(t.noHealth), std::to_string(t.unfinished), secondsCell(t),
                     std::to_string(atRank(t.hits, 0.5)) + ", " + std::to_string(t.hits.back()),
                     std::to_string(t.missedTaps) + " of " + std::to_string(t.doubleTaps)});
    }
  }
  if (errors > 0) md_ += "\nThe game logged " + std::to_string(errors) + " error lines over these runs.\n";
}

template <class ValuesOf>
std::string ReportWriter::histogramTable(const Bins& bins, ValuesOf valuesOf) const {
  std::vector<std::string> head{"difficulty", "skill"};
  for (const std::string& l : bins.labels("")) head.push_back(l);
  std::string table = joined(head) + ruleRow(head.size());
  for (std::size_t d = 0; d < difficulties_; ++d) {
    for (std::size_t s = 0; s < skills_; ++s) {
      std::vector<std::string> row{difficultyName(d), plan_.skills[s]->name};
      for (const double c : histogram(valuesOf(tallies_[d][s]), bins)) row.push_back(plainNumber(c));
      table += joined(row);
    }
  }
  return table;
}

void ReportWriter::writeHistograms() {
  md_ += "\n## Where lost runs ended\n\nRuns lost (by a fall or by health), by the distance from the start, in metres.\n\n";
  md_ += histogramTable(distanceBins_, [](const Tally& t) -> const std::vector<float>& { return t.lostAt; });
  md_ += "\n## Hits taken\n\nRuns by the hits they took (all runs, whatever their outcome).\n\n";
  md_ += histogramTable(hitBins_, [](const Tally& t) -> const std::vector<int>& { return t.hits; });
}

void ReportWriter::writeGoalSharePlot() {
  BarChart share;
  share.title = "Runs reaching the goal (" + std::to_string(plan_.runs) + " per difficulty and skill)";
  share.xLabel = "difficulty (difficultLevel)";
  share.yLabel = "share of runs";
  share.yMax = 100.0;
  share.unit = "%";
  for (std::size_t d = 0; d < difficulties_; ++d) share.categories.push_back(difficultyName(d));
  for (std::size_t s = 0; s < skills_; ++s) {
    BarChart::Series series{plan_.skills[s]->name, {}};
    for (std::size_t d = 0; d < difficulties_; ++d) series.values.push_back(tallies_[d][s].goalShare());
    share.series.push_back(std::move(series));
  }
  plots_.push_back({"goal-share.svg", svgBarChart(share)});
}

void ReportWriter::writeDifficultyPlots() {
  md_ += "\n## Plots by difficulty\n\n";
  for (std::size_t d = 0; d < difficulties_; ++d) {
    const std::string suffix = "-difficulty-" + difficultyText(results_.stages[d].difficulty) + ".svg";
    const std::string at = ", difficulty " + difficultyName(d);
    BarChart lost{"Where lost runs ended" + at, "distance from the start, m", "runs", distanceBins_.labels(""), {}, 0.0, "", true};
    BarChart times{"Time to the goal" + at, "seconds from the start", "runs", timeBins_.labels(" s"), {}, 0.0, "", true};
    BarChart hits{"Hits taken" + at, "hits", "runs", hitBins_.labels(""), {}, 0.0, "", true};
    for (std::size_t s = 0; s < skills_; ++s) {
      const Tally& t = tallies_[d][s];
      lost.series.push_back({plan_.skills[s]->name, histogram(t.lostAt, distanceBins_)});
      times.series.push_back({plan_.skills[s]->name, histogram(t.goalSeconds, timeBins_)});
      hits.series.push_back({plan_.skills[s]->name, histogram(t.hits, hitBins_)});
    }
    md_ += "Difficulty " + difficultyName(d) + ":\n\n";
    for (auto& [name, chart] : {std::pair{"lost-at" + suffix, &lost}, std::pair{"time-to-goal" + suffix, &times},
                                std::pair{"hits" + suffix, &hits}}) {
      plots_.push_back({name, svgBarChart(*chart)});
      md_ += "![" + chart->title + "](" + name + ")\n";
    }
    md_ += "\n";
  }
}

}  // namespace

std::vector<ReportFile> balanceReport(const BalanceResults& results) { return ReportWriter(results).files(); }

}  // namespace runner
