/*
 * Turns the typed options of the balance command into a plan, has the runs played, and writes
 * either the report or one shard's file. addBalanceCommand binds the options to a BalanceArgs, and
 * runBalanceCommand later reads that same object, so it has to outlive both calls. Checks run from
 * cheap to costly: option text, assets folder, a trial write in the report folder, scene loading,
 * and then the runs. A merge takes a shorter path, from shard files straight to the shared report
 * step. Failures travel up as Result values and become one stderr line and status 1 in refuse,
 * mostly at the top level.
 */
#include "app/balance/balance_command.hpp"

#include <CLI/CLI.hpp>

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/balance/balance_report.hpp"
#include "app/balance/balance_runs.hpp"
#include "app/balance/shard_file.hpp"
#include "app/balance/sweep.hpp"
#include "app/cli/options.hpp"
#include "app/game_types.hpp"
#include "engine/reflect.hpp"
#include "host/core/output_file.hpp"

namespace runner {

namespace {

// Upper bounds for typed numbers. The job and shard limits also keep the later casts from 64-bit
// values to int within range.
constexpr std::int64_t kMostJobs = 1024;
constexpr float kMostDifficulty = 1000.0f;
constexpr std::int64_t kMostShards = 100'000;
/// Written, but with runs missing: the report's header says how many and why.
constexpr int kRunsMissing = 2;

// Returns the failure status as well as printing, so a caller can write `return refuse(...)` and
// leave in one step.
int refuse(const std::string& line) {
  std::fprintf(stderr, "runner: %s\n", line.c_str());
  return 1;
}

// Splits at each comma and keeps empty pieces: "1,,2" gives "1", "" and "2", and an empty list
// gives one empty item. The result therefore has at least one element, and a stray comma reaches
// the per-item check instead of being dropped silently.
std::vector<std::string> items(const std::string& list) {
  std::vector<std::string> out;
  for (std::size_t start = 0;;) {
    const std::size_t comma = list.find(',', start);
    out.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

// Takes a double because the totals it prints are products that may be too large for an integer;
// "%.0f" shows them without a fraction or exponent.
std::string printedCount(double n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", n);
  return buf;
}

/// The swept fields and the target share, as far as the options alone tell (the scene tells the
/// rest when it is loaded, still before any run).
Result<void> sweepFrom(const BalanceArgs& args, BalancePlan& plan) {
  // Each field is compared with those already accepted before it is added, since afterwards it
  // would match itself. The comparison uses the path, so the same field with two different value
  // lists is still refused.
  for (const std::string& typed : args.sets) {
    auto field = readSweptField(typed);
    if (!field) return field.failure();
    for (const SweptField& earlier : plan.sweep.fields)
      if (earlier.path() == field->path()) return fail("--set: " + field->path() + " is set twice");
    plan.sweep.fields.push_back(std::move(*field));
  }
  // Has to follow the loop above, which fills the fields this test looks at. A share of 0 is a
  // valid goal: the report takes a target of 0 or more as asked for.
  if (args.targetShare) {
    auto share = cli::readDecimal("--target-share", *args.targetShare, 0.0f, 100.0f);
    if (!share) return share.failure();
    if (plan.sweep.fields.empty()) return fail("--target-share: names the swept value nearest a goal share; give --set too");
    plan.targetShare = static_cast<double>(*share);
  }
  return ok();
}

/// "K/N": the K-th of N shards, K from 1.
Result<BalanceShard> shardFrom(const std::string& text) {
  // The count is read first because it is the upper bound for the index: "5/4" is refused since 5
  // lies outside 1 to 4. The typed index starts at 1 and the stored one at 0, so "2/4" becomes
  // index 1, count 4. Every refusal gives the same message, built up front.
  const std::size_t slash = text.find('/');
  const Failure wrong = fail("--shard: expected K/N, the K-th of N shards (1/4 … 4/4), got \"" + text + "\"");
  if (slash == std::string::npos) return wrong;
  auto count = cli::readWholeNumber("--shard", text.substr(slash + 1), 1, kMostShards);
  if (!count) return wrong;
  auto index = cli::readWholeNumber("--shard", text.substr(0, slash), 1, *count);
  if (!index) return wrong;
  return BalanceShard{static_cast<int>(*index - 1), static_cast<int>(*count)};
}

/// The plan from the options as typed, or the one line saying what is wrong.
Result<void> planFrom(const BalanceArgs& args, BalancePlan& plan, int& jobs) {
  // Dereferences args.runs without a test, so the caller must have made sure that --runs was
  // given, as runBalanceCommand does before calling.
  auto runs = cli::readWholeNumber("--runs", *args.runs, 1, kMostRuns);
  if (!runs) return runs.failure();
  plan.runs = static_cast<int>(*runs);
  auto seed = cli::readWholeNumber("--seed", args.seed, 0, INT64_MAX);
  if (!seed) return seed.failure();
  plan.seed = static_cast<std::uint64_t>(*seed);
  // hardware_concurrency may return 0 when the number of cores is unknown; one job is used then.
  // An explicit --jobs replaces either value.
  const unsigned cores = std::thread::hardware_concurrency();
  jobs = cores > 0 ? static_cast<int>(cores) : 1;
  if (args.jobs) {
    auto asked = cli::readWholeNumber("--jobs", *args.jobs, 1, kMostJobs);
    if (!asked) return asked.failure();
    jobs = static_cast<int>(*asked);
  }
  // Duplicates are found by the parsed number, not the text, so "1,1.0" is refused as well. Two
  // equal difficulties would otherwise give two identical groups of stages.
  for (const std::string& item : items(args.difficulties)) {
    auto v = cli::readDecimal("--difficulty", item, 0.0f, kMostDifficulty);
    if (!v) return fail(v.message() + " (a list is written 1,1.5,2)");
    for (const float earlier : plan.difficulties)
      if (earlier == *v) return fail("--difficulty: " + difficultyText(*v) + " is listed twice");
    plan.difficulties.push_back(*v);
  }
  // Levels are compared by address, which works because findSkillLevel hands out pointers to the
  // levels rather than copies. The plan keeps those pointers too.
  for (const std::string& item : items(args.skills)) {
    const SkillLevel* level = findSkillLevel(item);
    if (level == nullptr) return fail("--skill: expected one of " + skillLevelNames() + ", got \"" + item + "\"");
    for (const SkillLevel* earlier : plan.skills)
      if (earlier == level) return fail("--skill: " + item + " is listed twice");
    plan.skills.push_back(level);
  }
  if (auto swept = sweepFrom(args, plan); !swept) return swept;
  // The products are formed in double so that a large grid cannot overflow an integer before it is
  // compared with the limit. With 200 runs, three difficulties, three skills and no sweep, there
  // are 3 stages and 200 × 3 × 3 = 1800 runs in all.
  const double stages = static_cast<double>(plan.difficulties.size()) * plan.sweep.pointCount();
  if (stages > static_cast<double>(kMostStages))
    return fail("--set: " + printedCount(stages) + " stages (difficulties × swept values) is more than " +
                std::to_string(kMostStages));
  const double inAll = static_cast<double>(plan.runs) * stages * static_cast<double>(plan.skills.size());
  if (inAll > static_cast<double>(kMostRunsInAll))
    return fail("--runs: " + printedCount(inAll) + " runs in all (runs × difficulties × skills" +
                (plan.sweep.fields.empty() ? "" : " × swept values") + ") is more than " + std::to_string(kMostRunsInAll));
  if (args.out.empty()) return fail("--out: the report folder needs a name");
  plan.scene = args.scene;
  return ok();
}

/// The report folder, made when missing and shown to take a file: checked before the first run,
/// so that no run is played for a report that has nowhere to go.
Result<void> readyReportFolder(const std::filesystem::path& folder) {
  // The error_code overload reports failure without throwing, and a folder that already exists is
  // no error.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder)) return fail(folder.string() + ": cannot make the report folder");
  // mkstemp needs the six X at the end and writes the chosen name over them in this buffer, so the
  // unlink below removes the very file that was made. Creating a real file tests what permission
  // bits alone may not show, such as a read-only file system.
  std::string probe = (folder / ".runner-balance-XXXXXX").string();
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return fail(folder.string() + ": cannot write in the report folder: " + std::strerror(errno));
  ::close(fd);
  ::unlink(probe.c_str());
  return ok();
}

/// Each file written beside its target and put in place when whole, the page last, so that the
/// page never shows a plot that is not there; the first failure is the one line.
Result<void> writeReport(const std::filesystem::path& folder, const std::vector<ReportFile>& files) {
  // Starts at 1 because files[0] is the page, which goes last. The list must therefore hold at
  // least the page, which balanceReport puts first.
  for (std::size_t i = 1; i < files.size(); ++i)
    if (auto written = writeOutputFile(folder / files[i].name, files[i].text); !written) return written;
  return writeOutputFile(folder / files[0].name, files[0].text);
}

}  // namespace

// The options write into `args` by reference and the merge callback captures it as well, so the
// object must stay alive until parsing is over. Numbers are kept as text here and checked later,
// which lets planFrom word the errors.
CLI::App* addBalanceCommand(CLI::App& app, BalanceArgs& args) {
  CLI::App* balance = app.add_subcommand(
      "balance", "Play a stage many times with a human-like autopilot per difficulty and skill; write a report with plots");
  // Required unless merging: checked by runBalanceCommand, with the parser's status.
  balance->add_option("--runs", args.runs, "Runs per difficulty and skill (required)")->type_name("N");
  balance->add_option("--difficulty", args.difficulties, "Values of difficultLevel, comma-separated (default: 1,1.5,2)")->type_name("LIST");
  balance->add_option("--skill", args.skills,
                      "Skills, comma-separated: " + skillLevelNames() + " (default: sharp,average,clumsy)")->type_name("LIST");
  balance->add_option("--jobs", args.jobs, "Processes to play in (default: one per core)")->type_name("J");
  balance->add_option("--seed", args.seed, "Seed of the players' failings (default: 1)")->type_name("S");
  balance->add_option("--out", args.out, "Folder for report.md and the plots (default: balance-report)")->type_name("DIR");
  balance->add_option("--scene", args.scene, "Stage: scene name or file (default: Proposal3)")->type_name("NAME-or-FILE");
  // expected(1) limits each --set to one word, where a vector option would otherwise go on taking
  // the words after it. TakeAll then gathers the repeated options into args.sets.
  balance->add_option("--set", args.sets,
                      "Sweep a field: OBJECT.Component.field=V1,V2,… or =FROM:TO:STEP; again for a grid of fields")
      ->type_name("FIELD=VALUES")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  balance->add_option("--target-share", args.targetShare,
                      "Name, per skill, the swept value whose goal share is nearest this percentage")
      ->type_name("PERCENT");
  balance->add_option("--shard", args.shard, "Play only the K-th of N slices of the runs; write its file for merge")
      ->type_name("K/N");
  CLI::App* merge = balance->add_subcommand("merge", "Make the report of a complete set of shards, as one run would");
  merge->add_option("shards", args.shardPaths, "Folders of shard files (or the files)")->type_name("DIR")->required();
  merge->add_option("--out", args.mergeOut, "Folder for report.md and the plots (default: balance-report)")->type_name("DIR");
  // The flag is the only sign that merge was chosen; runBalanceCommand tests it before anything
  // else, so --runs is not asked for when merging.
  merge->callback([&args] { args.merge = true; });
  return balance;
}

namespace {

/// The report of `results` into `folder`, the page on standard output too, and the closing line.
int report(const BalanceResults& results, const std::filesystem::path& folder) {
  // The page goes to standard output and the status lines to standard error, so the page can be
  // piped on its own. Missing runs do not stop the report: it is written in full first, and then
  // the status becomes 2 instead of 0.
  const std::vector<ReportFile> files = balanceReport(results);
  if (auto written = writeReport(folder, files); !written) return refuse(written.message());
  std::fwrite(files[0].text.data(), 1, files[0].text.size(), stdout);
  std::fprintf(stderr, "runner: balance: %zu runs; report and %zu plots written to %s\n", results.runs.size(),
               files.size() - 1, (folder / files[0].name).string().c_str());
  if (const std::size_t missing = results.missingRuns(); missing > 0) {
    std::fprintf(stderr, "runner: balance: %zu of %zu runs are missing (the report's header says why)\n", missing,
                 results.runs.size());
    return kRunsMissing;
  }
  return 0;
}

/// The shard's own file into `folder`.
int writeShard(const BalanceResults& results, BalanceShard shard, const std::filesystem::path& folder) {
  // The results span the whole plan, so the counting loop picks out the runs this shard holds; a
  // run with played 0 is missing. If a shard holds 450 of 1800 runs and 3 are missing, the line
  // says 447 of 1800 and the status is 2.
  const std::filesystem::path file = folder / shardFileName(shard);
  if (auto written = writeOutputFile(file, shardFileText(results, shard)); !written) return refuse(written.message());
  std::size_t mine = 0, missing = 0;
  for (std::size_t i = 0; i < results.runs.size(); ++i) {
    if (!shard.holds(i)) continue;
    ++mine;
    missing += results.played[i] == 0 ? 1 : 0;
  }
  std::fprintf(stderr, "runner: balance: shard %d of %d: %zu of the plan's %zu runs written to %s\n", shard.index + 1,
               shard.count, mine - missing, results.runs.size(), file.string().c_str());
  if (missing > 0) {
    std::fprintf(stderr, "runner: balance: %zu of the shard's runs are missing: %s\n", missing,
                 Result<int>::join(results.failures).c_str());
    return kRunsMissing;
  }
  return 0;
}

// The shards are merged before the folder is touched, so a set that cannot be merged leaves no new
// report folder behind.
int runMerge(const BalanceArgs& args) {
  const std::filesystem::path folder = args.mergeOut;
  std::vector<std::filesystem::path> paths(args.shardPaths.begin(), args.shardPaths.end());
  Result<BalanceResults> merged = mergeShards(paths);
  if (!merged) return refuse("balance merge: " + merged.message());
  if (auto ready = readyReportFolder(folder); !ready) return refuse(ready.message());
  return report(*merged, folder);
}

}  // namespace

// The order of the steps matters: everything that can be refused cheaply is refused before scenes
// are loaded, and the folder is proven writable before the first run is played.
int runBalanceCommand(const BalanceArgs& args, const std::filesystem::path& assets) {
  if (args.merge) return runMerge(args);
  if (!args.runs) {
    std::fprintf(stderr, "runner: --runs is required\n");
    return static_cast<int>(CLI::ExitCodes::RequiredError);
  }
  BalancePlan plan;
  int jobs = 1;
  if (auto planned = planFrom(args, plan, jobs); !planned) return refuse(planned.message());
  BalanceShard shard;
  if (args.shard) {
    auto asked = shardFrom(*args.shard);
    if (!asked) return refuse(asked.message());
    shard = *asked;
  }
  if (!std::filesystem::is_directory(assets / "scenes"))
    return refuse(assets.string() + ": not an assets folder (it has no scenes folder)");
  const std::filesystem::path folder = args.out;
  if (auto ready = readyReportFolder(folder); !ready) return refuse(ready.message());
  TypeRegistry types;
  registerAllTypes(types);
  Result<BalanceResults> prepared = prepareBalance(types, assets, plan);
  if (!prepared) {
    // Several errors are printed as they stand, one per line, and a closing line then names the
    // scene; the exit status is 1 either way.
    const std::vector<std::string>& errors = prepared.errors();
    if (errors.size() == 1) return refuse(errors[0]);  // no such scene, no character, a swept value: one line
    for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
    return refuse("scene \"" + plan.scene + "\" could not be loaded");
  }
  BalanceResults& results = *prepared;
  // Plays into the prepared results in place. Which output follows depends on whether --shard was
  // given, not on the count, so "1/1" still writes a shard file and no report.
  if (auto played = playBalance(types, assets, jobs, results, shard); !played) return refuse(played.message());
  if (args.shard) return writeShard(results, shard, folder);
  return report(results, folder);
}

}  // namespace runner
