/*
 * Builds the report of a set of balance results in memory: a Markdown page and SVG plots, returned
 * as named texts for the caller to write. A ReportWriter first tallies the runs per stage and
 * skill and fixes histogram bins common to all stages; then its write methods append to one page
 * string and one list of plots. The order of those calls in files() is the order of the sections.
 * A plan with swept fields gets a section and a plot per field, and a plan without them gets plots
 * per difficulty instead. Links in the page must match the names given to the plots.
 */
#include "app/balance/balance_report.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

#include "app/balance/svg_plot.hpp"
#include "app/balance/tally.hpp"

namespace runner {

namespace {

// The format must take exactly one double. Callers mostly use "%.6g", which drops trailing zeros
// and hides the small error of a float widened to double.
std::string printed(const char* fmt, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, value);
  return buf;
}

std::string joined(const std::vector<std::string>& cells) {
  std::string row = "|";
  for (const std::string& c : cells) row += " " + c + " |";
  return row + "\n";
}

// The column count has to equal the number of cells in the head row above it, or Markdown does not
// see a table. For 3 columns the row is "|---|---|---|".
std::string ruleRow(std::size_t columns) {
  std::string row = "|";
  for (std::size_t i = 0; i < columns; ++i) row += "---|";
  return row + "\n";
}

/// A command-line word as a shell reads it back: quoted when it holds more than plain characters.
std::string shellWord(const std::string& word) {
  // An empty word becomes '' so that it still counts as an argument. Inside single quotes a quote
  // cannot be escaped, so each one closes the quoting, adds an escaped quote and opens it again:
  // it's becomes 'it'\''s'. The cast is needed because isalnum is undefined for negative char
  // values.
  const bool plain = std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || std::string_view("._,:=+-/").find(c) != std::string_view::npos;
  });
  if (plain && !word.empty()) return word;
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Lists up to six values in full; a longer list keeps the first three and the last three. With 10
// values, i reaches 3, the ellipsis is added, i jumps to 7, and values 7, 8 and 9 follow. The jump
// lands past 3, so the ellipsis appears once.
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

// The empty list is tested first because it has its own reason for hits not ending a run. After
// that, a positive hitsToEnd is the number of the deciding hit and anything else means that 0 is
// stepped over.
std::string healthVerdict(const HealthRule& rule) {
  if (rule.after.empty()) return "**never**: hits cost no health";
  if (rule.hitsToEnd > 0) return "at hit " + std::to_string(rule.hitsToEnd);
  return "**never**: health passes 0 without landing on it";
}

// Shows the median, then the 10 % and 90 % ranks in brackets, over the runs that reached the goal.
// A dash stands for no such run, since an empty list has no rank to read.
std::string secondsCell(const Tally& t) {
  if (t.goalSeconds.empty()) return "—";
  return printed("%.2f", atRank(t.goalSeconds, 0.5)) + " (" + printed("%.2f", atRank(t.goalSeconds, 0.1)) + "–" +
         printed("%.2f", atRank(t.goalSeconds, 0.9)) + ")";
}

// The last element is the largest because a tally's lists are in ascending order; the constructor
// leans on the same order.
std::string hitsCell(const Tally& t) {
  if (t.hits.empty()) return "—";
  return std::to_string(atRank(t.hits, 0.5)) + ", " + std::to_string(t.hits.back());
}

// With no runs there is no share to state, so a dash is shown, which also keeps it apart from a
// real 0 %. With 200 runs, 37 goals read "37 (18.5 %)".
std::string goalCell(const Tally& t) {
  if (t.runs == 0) return "—";
  return std::to_string(t.goals) + " (" + printed("%.1f", t.goalShare()) + " %)";
}

/// A median for a plot: no point where no run counts.
double medianOf(const std::vector<float>& sorted) {
  return sorted.empty() ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(atRank(sorted, 0.5));
}

using ValueTallies = std::vector<std::vector<std::vector<Tally>>>;

/// The report, written one section at a time: the page in `md_`, each plot as a file of its own.
class ReportWriter {
 public:
  explicit ReportWriter(const BalanceResults& results);
  /// The page first, then the plots.
  std::vector<ReportFile> files() &&;

 private:
  void writeHeader();
  void writeMissingRuns();
  void writeSkills();
  void writeHealth();
  void writeOutcomes();
  void writeHistograms();
  /// [difficulty][skill][value]: the runs of every stage with that difficulty and value of swept
  /// field f, pooled over the other fields' values.
  ValueTallies tallyByValue(std::size_t f) const;
  void writeSweptField(std::size_t f);
  void writeNearestToTarget(std::size_t f, const ValueTallies& byValue);
  void writeSweptFieldPlot(std::size_t f, const std::string& file,
                           const ValueTallies& byValue);
  void writeGoalSharePlot();
  void writeDifficultyPlots();

  bool swept() const { return !plan_.sweep.fields.empty(); }
  /// A stage's difficulty wherever the report names it, with whether hits can end its runs.
  std::string difficultyName(std::size_t stage) const;
  /// Difficulty d of the plan, marked when it is the scene's own (for the sweep's tables, which
  /// pool stages whose health rules may differ).
  std::string planDifficultyName(std::size_t d) const {
    return difficultyText(plan_.difficulties[d]) + (plan_.difficulties[d] == results_.sceneDifficulty ? " (the scene's)" : "");
  }
  /// Value v of swept field f, marked when it is the scene's own.
  std::string valueName(std::size_t f, std::size_t v) const;
  /// The cells that name a stage: its difficulty, then its value of each swept field.
  std::vector<std::string> stageCells(std::size_t stage) const;
  std::vector<std::string> stageHead() const;
  /// A row per stage and skill, a column per bin.
  template <class ValuesOf>
  std::string histogramTable(const Bins& bins, ValuesOf valuesOf) const;

  // Both are references, not copies: the results must outlive the writer, and plan_ is the plan
  // inside them.
  const BalanceResults& results_;
  const BalancePlan& plan_;
  std::size_t stages_ = 0;
  std::size_t skills_ = 0;
  std::vector<std::vector<Tally>> tallies_;  // [stage][skill]
  std::vector<HealthRule> rules_;            // per stage
  /// Bins shared by every stage, so that their plots compare.
  Bins distanceBins_, timeBins_, hitBins_;
  std::string md_;
  std::vector<ReportFile> plots_;
};

ReportWriter::ReportWriter(const BalanceResults& results)
    : results_(results), plan_(results.plan), stages_(results.stages.size()), skills_(results.plan.skills.size()) {
  // tallyOf takes a list of stages to pool, so a single stage is passed as a span of one element
  // over the loop index. tallyByValue uses the same function with longer lists.
  tallies_.resize(stages_);
  for (std::size_t t = 0; t < stages_; ++t)
    for (std::size_t s = 0; s < skills_; ++s) tallies_[t].push_back(tallyOf(results_, std::span(&t, 1), s));
  // Filled in stage order, so rules_[t] belongs to stage t, as difficultyName and writeHealth
  // assume.
  for (const BalanceStage& stage : results_.stages) rules_.push_back(healthRule(stage.health, stage.damage, stage.difficulty));

  // Starting from 1 keeps the distance range from being empty even if every course length is 0.
  float longest = 1.0f;
  for (const BalanceStage& stage : results_.stages) longest = std::max(longest, stage.courseLength);
  distanceBins_ = binsOver(0.0, static_cast<double>(longest), 10);
  // The starting values are deliberately the wrong way round. If no run reached the goal they stay
  // so, which the test after the loop detects, setting both to 0. Otherwise the first and last
  // elements of each ascending list give the extremes across all stages and skills.
  float fastest = 1e30f, slowest = -1e30f;
  int mostHits = 0;
  for (const auto& row : tallies_) {
    for (const Tally& t : row) {
      if (!t.goalSeconds.empty()) {
        fastest = std::min(fastest, t.goalSeconds.front());
        slowest = std::max(slowest, t.goalSeconds.back());
      }
      if (!t.hits.empty()) mostHits = std::max(mostHits, t.hits.back());
    }
  }
  if (fastest > slowest) fastest = slowest = 0.0f;
  timeBins_ = binsOver(static_cast<double>(fastest), static_cast<double>(slowest), 10);
  // One more than the largest count because 0 hits needs a bin too: a most of 4 gives 5 bins, for
  // 0 to 4. The other settings of these bins keep their defaults.
  hitBins_.count = mostHits + 1;
}

// Callable only on an rvalue because it moves the page and the plots out, which leaves the writer
// spent.
std::vector<ReportFile> ReportWriter::files() && {
  writeHeader();
  writeMissingRuns();
  writeSkills();
  writeHealth();
  writeOutcomes();
  writeHistograms();
  for (std::size_t f = 0; f < plan_.sweep.fields.size(); ++f) writeSweptField(f);
  // Without swept fields there is one stage per difficulty, and both of these rely on that for
  // their labels and file names.
  if (!swept()) {
    writeGoalSharePlot();
    writeDifficultyPlots();
  }
  std::vector<ReportFile> files;
  // The page must be the first element: the command prints files[0] to standard output and writes
  // it after the plots.
  files.push_back(ReportFile{"report.md", std::move(md_)});
  for (ReportFile& plot : plots_) files.push_back(std::move(plot));
  return files;
}

// Both notes can apply at once, as in "1.5 (the scene's, never by hits)"; the comma is added only
// when the first is present. A hitsToEnd of 0 covers both hits that cost nothing and hits that
// step over 0.
std::string ReportWriter::difficultyName(std::size_t stage) const {
  const float v = results_.stages[stage].difficulty;
  std::string notes = v == results_.sceneDifficulty ? "the scene's" : "";
  if (rules_[stage].hitsToEnd == 0) notes += notes.empty() ? "never by hits" : ", never by hits";
  return difficultyText(v) + (notes.empty() ? "" : " (" + notes + ")");
}

// Shows the value as held in the field's list. A sceneIndex that equals no position in that list
// marks nothing.
std::string ReportWriter::valueName(std::size_t f, std::size_t v) const {
  const SweptField& field = plan_.sweep.fields[f];
  return field.values[v] + (field.sceneIndex == static_cast<int>(v) ? " (the scene's)" : "");
}

// Must stay in step with stageCells: one column for the difficulty and then one per swept field,
// in plan order. Tables add their own columns after these.
std::vector<std::string> ReportWriter::stageHead() const {
  std::vector<std::string> head{"difficulty"};
  for (const SweptField& f : plan_.sweep.fields) head.push_back(f.field);
  return head;
}

// A stage stores one grid point for all swept fields together; valueIndex turns it into the
// position of field f's own value.
std::vector<std::string> ReportWriter::stageCells(std::size_t stage) const {
  std::vector<std::string> cells{difficultyName(stage)};
  for (std::size_t f = 0; f < plan_.sweep.fields.size(); ++f)
    cells.push_back(valueName(f, plan_.sweep.valueIndex(results_.stages[stage].point, f)));
  return cells;
}

void ReportWriter::writeHeader() {
  // The lists are rebuilt from the parsed plan, so the command line shows the values that were
  // used, defaults included.
  std::string difficultyList, skillList;
  for (std::size_t d = 0; d < plan_.difficulties.size(); ++d)
    difficultyList += (d > 0 ? "," : "") + difficultyText(plan_.difficulties[d]);
  for (std::size_t s = 0; s < skills_; ++s) skillList += (s > 0 ? "," : "") + std::string(plan_.skills[s]->name);
  md_ += "# Balance runs of " + plan_.scene + "\n\n";
  // The four leading spaces make this a code block in Markdown. The line leaves out --jobs, --out
  // and --shard, so a report merged from shards shows the command for the whole plan.
  md_ += "    runner balance --scene " + shellWord(plan_.scene) + " --runs " + std::to_string(plan_.runs) +
         " --difficulty " + difficultyList + " --skill " + skillList + " --seed " + std::to_string(plan_.seed);
  for (const SweptField& f : plan_.sweep.fields) md_ += " --set " + shellWord(f.typed);
  // A negative target share means that none was asked for, so 0 is still printed.
  if (plan_.targetShare >= 0.0) md_ += " --target-share " + printed("%.6g", plan_.targetShare);
  md_ += "\n\n";
  const std::string per = swept() ? "difficulty, skill and combination of the swept values" : "difficulty and skill";
  const std::string same = swept() ? "at every difficulty and value, so they are compared" : "at every difficulty, so the difficulties are compared";
  // The frame rate is the inverse of a float frame time, and six significant digits hide the
  // rounding: a frame time of 1/60 gives a value slightly off 60 but prints as 60.
  md_ += std::to_string(plan_.runs) + " runs per " + per + ", at " +
         printed("%.6g", 1.0 / static_cast<double>(plan_.frameTime)) +
         " frames per second; a run that shows no outcome within " + printed("%.0f", plan_.maxSeconds) +
         " s of game time is counted as having none. The autopilot plays through the pointer, as a "
         "person would; a skill makes it see the course late, aim off its line and miss double taps, "
         "each person drawn from the seed. Run i of a skill is the same person " + same +
         " on the same players.\n\n";
}

void ReportWriter::writeMissingRuns() {
  const std::size_t missing = results_.missingRuns();
  if (missing == 0) return;
  md_ += "**" + std::to_string(missing) + " of " + std::to_string(results_.played.size()) +
         " runs are missing**: every table below counts only the runs that were played.";
  // Each failure is taken by copy because its first letter is changed here; the results keep the
  // original. A text such as "process 3 stopped" becomes the sentence "Process 3 stopped."
  for (std::string f : results_.failures) {
    f[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(f[0])));
    md_ += " " + f + ".";
  }
  md_ += "\n\n";
}

// Each cell gives a mean and its spread. Missed taps are held as fractions and shown in percent,
// so 0.15 with a spread of 0.05 reads "15 ± 5 %".
void ReportWriter::writeSkills() {
  md_ += "| skill | reaction, s | aim wander, units | double taps missed |\n" + ruleRow(4);
  for (const SkillLevel* level : plan_.skills) {
    md_ += joined({level->name, printed("%.2f", level->reaction) + " ± " + printed("%.2f", level->reactionSpread),
                   printed("%.2f", level->steerNoise) + " ± " + printed("%.2f", level->steerNoiseSpread),
                   printed("%.0f", 100.0 * level->missedTaps) + " ± " +
                       printed("%.0f", 100.0 * level->missedTapsSpread) + " %"});
  }
}

// A worked case of the rule printed below: with health 100 and damage 20, difficulty 1 takes 20
// per hit and lands on 0 at hit 5, while difficulty 1.5 takes 30 and goes 70, 40, 10, -20, so hits
// do not end the run.
void ReportWriter::writeHealth() {
  md_ += "\n## Health at each difficulty\n\n";
  md_ += "A hit costs `damage` × `difficultLevel` health; a run ends by hits only when health lands on 0 "
         "exactly. A difficulty whose hits step over 0 never ends a run by hits: its players are lost "
         "only by falling.\n\n";
  md_ += "| difficulty | health | per hit | health after each hit | hits end a run |\n" + ruleRow(5);
  // A row per health rule: stages whose swept values leave health and damage alone share one.
  std::vector<std::size_t> shown;
  for (std::size_t t = 0; t < stages_; ++t) {
    const BalanceStage& stage = results_.stages[t];
    const auto same = [&](std::size_t u) {
      const BalanceStage& o = results_.stages[u];
      return o.difficulty == stage.difficulty && o.health == stage.health && o.damage == stage.damage;
    };
    if (std::any_of(shown.begin(), shown.end(), same)) continue;
    shown.push_back(t);
    const HealthRule& rule = rules_[t];
    md_ += joined({difficultyName(t), plainNumber(stage.health), printed("%.6g", static_cast<double>(rule.perHit)),
                   healthAfter(rule, stage.health), healthVerdict(rule)});
  }
}

void ReportWriter::writeOutcomes() {
  md_ += "\n## Outcomes\n\n";
  // This name must match the plot made by writeGoalSharePlot, which files() calls under the same
  // condition.
  if (!swept()) md_ += "![Share of runs reaching the goal](goal-share.svg)\n\n";
  std::vector<std::string> head = stageHead();
  // These nine headings and the nine cells built in the loop below must keep the same order; a new
  // column has to be added to both.
  for (const char* column : {"skill", "runs", "goal", "lost: fell", "lost: no health", "no outcome",
                             "time to goal, s: median (10–90 %)", "hits: median, most", "double taps missed"})
    head.emplace_back(column);
  md_ += joined(head) + ruleRow(head.size());
  int errors = 0;
  for (std::size_t t = 0; t < stages_; ++t) {
    for (std::size_t s = 0; s < skills_; ++s) {
      const Tally& tally = tallies_[t][s];
      errors += tally.errors;
      std::vector<std::string> row = stageCells(t);
      // The elements of a braced list are const, so each cell is copied into the loop variable,
      // and that copy is moved into the row.
      for (std::string cell : {std::string(plan_.skills[s]->name), std::to_string(tally.runs), goalCell(tally),
                               std::to_string(tally.fell), std::to_string(tally.noHealth),
                               std::to_string(tally.unfinished), secondsCell(tally), hitsCell(tally),
                               std::to_string(tally.missedTaps) + " of " + std::to_string(tally.doubleTaps)})
        row.push_back(std::move(cell));
      md_ += joined(row);
    }
  }
  if (errors > 0) md_ += "\nThe game logged " + std::to_string(errors) + " error lines over these runs.\n";
}

// valuesOf picks which list of a tally is counted, so one function serves float distances and
// integer hits. The headings and the counts come from the same bins, which keeps the columns
// aligned.
template <class ValuesOf>
std::string ReportWriter::histogramTable(const Bins& bins, ValuesOf valuesOf) const {
  std::vector<std::string> head = stageHead();
  head.emplace_back("skill");
  for (const std::string& l : bins.labels("")) head.push_back(l);
  std::string table = joined(head) + ruleRow(head.size());
  for (std::size_t t = 0; t < stages_; ++t) {
    for (std::size_t s = 0; s < skills_; ++s) {
      std::vector<std::string> row = stageCells(t);
      row.emplace_back(plan_.skills[s]->name);
      for (const double c : histogram(valuesOf(tallies_[t][s]), bins)) row.push_back(plainNumber(c));
      table += joined(row);
    }
  }
  return table;
}

void ReportWriter::writeHistograms() {
  md_ += "\n## Where lost runs ended\n\nRuns lost (by a fall or by health), by the distance from the start, in metres.\n\n";
  // The return type is spelled out as a reference because a lambda would otherwise return the
  // whole list by value for each row.
  md_ += histogramTable(distanceBins_, [](const Tally& t) -> const std::vector<float>& { return t.lostAt; });
  md_ += "\n## Hits taken\n\nRuns by the hits they took (all runs, whatever their outcome).\n\n";
  md_ += histogramTable(hitBins_, [](const Tally& t) -> const std::vector<int>& { return t.hits; });
}

ValueTallies ReportWriter::tallyByValue(std::size_t f) const {
  const SweepGrid& grid = plan_.sweep;
  ValueTallies byValue(plan_.difficulties.size());
  for (std::size_t d = 0; d < plan_.difficulties.size(); ++d) {
    for (std::size_t s = 0; s < skills_; ++s) {
      // Adds this skill's empty list first, so that byValue[d][s] exists when the tallies are
      // pushed into it.
      byValue[d].emplace_back();
      for (std::size_t v = 0; v < grid.fields[f].values.size(); ++v) {
        // Collects every grid point where field f has value v, whatever the other fields hold, and
        // pools them in one tally. With fields of 3 and 2 values there are 6 points, so each value
        // of the first gathers 2 stages, and 200 runs per stage make 400.
        std::vector<std::size_t> stages;
        for (std::size_t p = 0; p < grid.points(); ++p)
          if (grid.valueIndex(p, f) == v) stages.push_back(results_.stageOf(d, p));
        byValue[d][s].push_back(tallyOf(results_, stages, s));
      }
    }
  }
  return byValue;
}

void ReportWriter::writeSweptField(std::size_t f) {
  const SweepGrid& grid = plan_.sweep;
  const SweptField& field = grid.fields[f];
  const ValueTallies byValue = tallyByValue(f);
  // The field's position goes into the name because fields on different objects can share the same
  // field name. Characters other than letters and digits become underscores, so the name works as
  // a file and as a link. A first field called speed gives "sweep-1-speed.svg".
  std::string file = "sweep-" + std::to_string(f + 1) + "-";
  for (const char c : field.field) file += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
  file += ".svg";

  md_ += "\n## Swept: " + field.path() + "\n\n";
  md_ += "Each value of `" + field.name() + "` on `" + field.object + "`, at each difficulty and skill";
  md_ += grid.fields.size() > 1 ? ", pooling the runs at every value of the other swept fields.\n\n" : ".\n\n";
  md_ += "![Goal share, time to the goal and health at the goal against " + field.field + "](" + file + ")\n\n";
  md_ += joined({"difficulty", "skill", field.field, "runs", "goal", "time to goal, s: median (10–90 %)",
                 "health at the goal: median"}) +
         ruleRow(7);
  for (std::size_t d = 0; d < plan_.difficulties.size(); ++d) {
    for (std::size_t s = 0; s < skills_; ++s) {
      for (std::size_t v = 0; v < field.values.size(); ++v) {
        // The health cell tests for an empty list itself, because medianOf would give NaN, which
        // suits a plot but not a table.
        const Tally& t = byValue[d][s][v];
        md_ += joined({planDifficultyName(d), plan_.skills[s]->name, valueName(f, v), std::to_string(t.runs), goalCell(t),
                       secondsCell(t), t.goalHealth.empty() ? "—" : plainNumber(medianOf(t.goalHealth))});
      }
    }
  }
  if (plan_.targetShare >= 0.0) writeNearestToTarget(f, byValue);
  writeSweptFieldPlot(f, file, byValue);
}

void ReportWriter::writeNearestToTarget(std::size_t f, const ValueTallies& byValue) {
  const SweptField& field = plan_.sweep.fields[f];
  md_ += "\nThe value of `" + field.field + "` whose goal share is nearest " + printed("%.6g", plan_.targetShare) +
         " %, at each difficulty and skill (the first of equals):\n\n";
  md_ += joined({"difficulty", "skill", field.field, "goal"}) + ruleRow(4);
  for (std::size_t d = 0; d < byValue.size(); ++d) {
    for (std::size_t s = 0; s < skills_; ++s) {
      // The list's size stands for "none found yet". It is tested before the distances are
      // compared, so it is not used as an index, and it still holds at the end if no value had
      // runs, which gives dashes.
      std::size_t best = field.values.size();
      for (std::size_t v = 0; v < field.values.size(); ++v) {
        const Tally& t = byValue[d][s][v];
        // A value without runs has no share to compare and must not win by looking like 0 %. The
        // strict comparison below keeps the first of equals: for a target of 50 and shares of 30,
        // 45 and 55, the result is 45.
        if (t.runs == 0) continue;
        if (best == field.values.size() || std::abs(t.goalShare() - plan_.targetShare) <
                                               std::abs(byValue[d][s][best].goalShare() - plan_.targetShare))
          best = v;
      }
      md_ += joined({planDifficultyName(d), plan_.skills[s]->name,
                     best < field.values.size() ? valueName(f, best) : "—",
                     best < field.values.size() ? goalCell(byValue[d][s][best]) : "—"});
    }
  }
}

void ReportWriter::writeSweptFieldPlot(std::size_t f, const std::string& file,
                                       const ValueTallies& byValue) {
  // The dash pattern tells difficulties apart, while the skill index is passed on its own. There
  // are four patterns, so a fifth difficulty starts again with the first.
  static constexpr const char* kDashes[] = {"", "7 4", "2 3", "9 3 2 3"};
  const SweptField& field = plan_.sweep.fields[f];
  LineChart chart;
  chart.title = field.name() + " of " + field.object + ": " + std::to_string(plan_.runs) + " runs per value" +
                (plan_.sweep.fields.size() > 1 ? " and combination" : "");
  chart.xLabel = field.field;
  for (std::size_t v = 0; v < field.values.size(); ++v) chart.categories.push_back(valueName(f, v));
  // The order is relied on further down, where the values are pushed by panel number: 0 for share,
  // 1 for time, 2 for health.
  chart.panels = {{"runs reaching the goal", "%", 100.0, {}}, {"time to the goal (median), s", "", 0.0, {}},
                  {"health at the goal (median)", "", 0.0, {}}};
  for (std::size_t d = 0; d < byValue.size(); ++d) {
    for (std::size_t s = 0; s < skills_; ++s) {
      const std::string at = byValue.size() > 1 ? ", difficulty " + difficultyText(plan_.difficulties[d]) : "";
      // Each pass adds one series and one list of values to every panel, so series k matches list
      // k in all three. With 3 skills, difficulty 1 and skill 2 (both from 0) are entry 5.
      chart.series.push_back({plan_.skills[s]->name + at, s, kDashes[d % std::size(kDashes)]});
      std::vector<double> share, time, health;
      for (const Tally& t : byValue[d][s]) {
        // NaN marks a value without runs as having no point; a 0 would be drawn as if no run had
        // reached the goal.
        share.push_back(t.runs > 0 ? t.goalShare() : std::numeric_limits<double>::quiet_NaN());
        time.push_back(medianOf(t.goalSeconds));
        health.push_back(medianOf(t.goalHealth));
      }
      chart.panels[0].values.push_back(std::move(share));
      chart.panels[1].values.push_back(std::move(time));
      chart.panels[2].values.push_back(std::move(health));
    }
  }
  plots_.push_back({file, svgLineChart(chart)});
}

void ReportWriter::writeGoalSharePlot() {
  BarChart share;
  share.title = "Runs reaching the goal (" + std::to_string(plan_.runs) + " per difficulty and skill)";
  share.xLabel = "difficulty (difficultLevel)";
  share.yLabel = "share of runs";
  share.yMax = 100.0;
  share.unit = "%";
  // One category per stage, and each series below adds its values in the same stage order, so bar
  // and label match by position.
  for (std::size_t t = 0; t < stages_; ++t) share.categories.push_back(difficultyName(t));
  for (std::size_t s = 0; s < skills_; ++s) {
    BarChart::Series series{plan_.skills[s]->name, {}};
    for (std::size_t t = 0; t < stages_; ++t) series.values.push_back(tallies_[t][s].goalShare());
    share.series.push_back(std::move(series));
  }
  plots_.push_back({"goal-share.svg", svgBarChart(share)});
}

void ReportWriter::writeDifficultyPlots() {
  md_ += "\n## Plots by difficulty\n\n";
  for (std::size_t t = 0; t < stages_; ++t) {
    // The file names carry only the difficulty, for example "lost-at-difficulty-1.5.svg". Stages
    // of a sweep share difficulties and would clash here, which is why files() calls this only
    // when nothing is swept.
    const std::string suffix = "-difficulty-" + difficultyText(results_.stages[t].difficulty) + ".svg";
    const std::string at = ", difficulty " + difficultyName(t);
    // The three charts use the bins computed over all stages, so the same bar position means the
    // same range in each difficulty's plot.
    BarChart lost{"Where lost runs ended" + at, "distance from the start, m", "runs", distanceBins_.labels(""), {}, 0.0, "", true};
    BarChart times{"Time to the goal" + at, "seconds from the start", "runs", timeBins_.labels(" s"), {}, 0.0, "", true};
    BarChart hits{"Hits taken" + at, "hits", "runs", hitBins_.labels(""), {}, 0.0, "", true};
    for (std::size_t s = 0; s < skills_; ++s) {
      const Tally& tally = tallies_[t][s];
      lost.series.push_back({plan_.skills[s]->name, histogram(tally.lostAt, distanceBins_)});
      times.series.push_back({plan_.skills[s]->name, histogram(tally.goalSeconds, timeBins_)});
      hits.series.push_back({plan_.skills[s]->name, histogram(tally.hits, hitBins_)});
    }
    md_ += "Difficulty " + difficultyName(t) + ":\n\n";
    // The pairs hold pointers so that the charts are not copied into the list; they live until the
    // end of this pass. Each name serves both the stored plot and its link, which keeps the two
    // equal.
    for (auto& [name, chart] : {std::pair{"lost-at" + suffix, &lost}, std::pair{"time-to-goal" + suffix, &times},
                                std::pair{"hits" + suffix, &hits}}) {
      plots_.push_back({name, svgBarChart(*chart)});
      md_ += "![" + chart->title + "](" + name + ")\n";
    }
    md_ += "\n";
  }
}

}  // namespace

// The one spelling of a difficulty, used in tables, plot names, the printed command and the option
// errors: 2 gives "2" and 1.5 gives "1.5".
std::string difficultyText(float difficulty) { return printed("%.6g", static_cast<double>(difficulty)); }

// The writer is a temporary, as files() requires, and what it returns owns its text, so the
// results are needed only during this call.
std::vector<ReportFile> balanceReport(const BalanceResults& results) { return ReportWriter(results).files(); }

}  // namespace runner
