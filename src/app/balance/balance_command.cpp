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
#include "app/cli/options.hpp"
#include "app/game_types.hpp"
#include "engine/reflect.hpp"
#include "host/core/output_file.hpp"

namespace runner {

namespace {

constexpr std::int64_t kMostRuns = 1'000'000;
constexpr std::int64_t kMostJobs = 1024;
constexpr std::int64_t kMostRunsInAll = 10'000'000;
constexpr float kMostDifficulty = 1000.0f;

int refuse(const std::string& line) {
  std::fprintf(stderr, "runner: %s\n", line.c_str());
  return 1;
}

std::vector<std::string> items(const std::string& list) {
  std::vector<std::string> out;
  for (std::size_t start = 0;;) {
    const std::size_t comma = list.find(',', start);
    out.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

/// The plan from the options as typed, or the one line saying what is wrong.
Result<void> planFrom(const BalanceArgs& args, BalancePlan& plan, int& jobs) {
  auto runs = cli::readWholeNumber("--runs", args.runs, 1, kMostRuns);
  if (!runs) return runs.failure();
  plan.runs = static_cast<int>(*runs);
  auto seed = cli::readWholeNumber("--seed", args.seed, 0, INT64_MAX);
  if (!seed) return seed.failure();
  plan.seed = static_cast<std::uint64_t>(*seed);
  const unsigned cores = std::thread::hardware_concurrency();
  jobs = cores > 0 ? static_cast<int>(cores) : 1;
  if (!args.jobs.empty()) {
    auto asked = cli::readWholeNumber("--jobs", args.jobs, 1, kMostJobs);
    if (!asked) return asked.failure();
    jobs = static_cast<int>(*asked);
  }
  for (const std::string& item : items(args.difficulties)) {
    auto v = cli::readDecimal("--difficulty", item, 0.0f, kMostDifficulty);
    if (!v) return fail(v.message() + " (a list is written 1,1.5,2)");
    for (const float earlier : plan.difficulties)
      if (earlier == *v) return fail("--difficulty: " + difficultyText(*v) + " is listed twice");
    plan.difficulties.push_back(*v);
  }
  for (const std::string& item : items(args.skills)) {
    const SkillLevel* level = findSkillLevel(item);
    if (level == nullptr) return fail("--skill: expected one of " + skillLevelNames() + ", got \"" + item + "\"");
    for (const SkillLevel* earlier : plan.skills)
      if (earlier == level) return fail("--skill: " + item + " is listed twice");
    plan.skills.push_back(level);
  }
  const std::int64_t inAll = static_cast<std::int64_t>(plan.runs) * static_cast<std::int64_t>(plan.difficulties.size()) *
                             static_cast<std::int64_t>(plan.skills.size());
  if (inAll > kMostRunsInAll)
    return fail("--runs: " + std::to_string(inAll) + " runs in all (runs × difficulties × skills) is more than " +
                std::to_string(kMostRunsInAll));
  if (args.out.empty()) return fail("--out: the report folder needs a name");
  plan.scene = args.scene;
  return ok();
}

/// The report folder, made when missing and shown to take a file: checked before the first run,
/// so that no run is played for a report that has nowhere to go.
Result<void> readyReportFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder)) return fail(folder.string() + ": cannot make the report folder");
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
  for (std::size_t i = 1; i < files.size(); ++i)
    if (auto written = writeOutputFile(folder / files[i].name, files[i].text); !written) return written;
  return writeOutputFile(folder / files[0].name, files[0].text);
}

}  // namespace

CLI::App* addBalanceCommand(CLI::App& app, BalanceArgs& args) {
  CLI::App* balance = app.add_subcommand(
      "balance", "Play a stage many times with a human-like autopilot per difficulty and skill; write a report with plots");
  balance->add_option("--runs", args.runs, "Runs per difficulty and skill")->type_name("N")->required();
  balance->add_option("--difficulty", args.difficulties, "Values of difficultLevel, comma-separated (default: 1,1.5,2)")->type_name("LIST");
  balance->add_option("--skill", args.skills,
                      "Skills, comma-separated: " + skillLevelNames() + " (default: sharp,average,clumsy)")->type_name("LIST");
  balance->add_option("--jobs", args.jobs, "Processes to play in (default: one per core)")->type_name("J");
  balance->add_option("--seed", args.seed, "Seed of the players' failings (default: 1)")->type_name("S");
  balance->add_option("--out", args.out, "Folder for report.md and the plots (default: balance-report)")->type_name("DIR");
  balance->add_option("--scene", args.scene, "Stage: scene name or file (default: Proposal3)")->type_name("NAME-or-FILE");
  return balance;
}

int runBalanceCommand(const BalanceArgs& args, const std::filesystem::path& assets) {
  BalancePlan plan;
  int jobs = 1;
  if (auto planned = planFrom(args, plan, jobs); !planned) return refuse(planned.message());
  if (!std::filesystem::is_directory(assets / "scenes"))
    return refuse(assets.string() + ": not an assets folder (it has no scenes folder)");
  const std::filesystem::path folder = args.out;
  if (auto ready = readyReportFolder(folder); !ready) return refuse(ready.message());
  TypeRegistry types;
  registerAllTypes(types);
  Result<BalanceResults> prepared = prepareBalance(types, assets, plan);
  if (!prepared) {
    const std::vector<std::string>& errors = prepared.errors();
    if (errors.size() == 1) return refuse(errors[0]);  // no such scene, no character: one line
    for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
    return refuse("scene \"" + plan.scene + "\" could not be loaded");
  }
  BalanceResults& results = *prepared;
  if (auto played = playBalance(types, assets, jobs, results); !played) return refuse(played.message());

  const std::vector<ReportFile> files = balanceReport(results);
  if (auto written = writeReport(folder, files); !written) return refuse(written.message());
  std::fwrite(files[0].text.data(), 1, files[0].text.size(), stdout);
  std::fprintf(stderr, "runner: balance: %zu runs; report and %zu plots written to %s\n", results.runs.size(),
               files.size() - 1, (folder / files[0].name).string().c_str());
  return 0;
}

}  // namespace runner
