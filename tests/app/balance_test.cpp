// Balance runs: the shipped stage played many times by the autopilot with human failings. The
// report is the same for the same seed whatever the number of processes, a clumsier player
// reaches the goal less often, and the health rule shows at each difficulty.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "app/autopilot.hpp"
#include "app/balance/balance_report.hpp"
#include "app/balance/balance_runs.hpp"
#include "app/headless_play.hpp"
#include "balance_folder.hpp"
#include "support/game.hpp"
#include "support/program.hpp"

namespace runner {
namespace {

using test::gameTypes;
using test::runProgram;

const std::filesystem::path kAssets = RUNNER_SOURCE_DIR "/assets";

BalancePlan planOf(std::vector<float> difficulties, std::vector<const char*> skills, int runs) {
  BalancePlan plan;
  plan.difficulties = std::move(difficulties);
  for (const char* name : skills) plan.skills.push_back(findSkillLevel(name));
  plan.runs = runs;
  return plan;
}

BalanceResults play(const BalancePlan& plan, int jobs) {
  Result<BalanceResults> prepared = prepareBalance(gameTypes(), kAssets, plan);
  EXPECT_TRUE(prepared) << prepared.message();
  if (!prepared) return {};
  BalanceResults results = std::move(*prepared);
  const auto played = playBalance(gameTypes(), kAssets, jobs, results);
  EXPECT_TRUE(played) << played.message();
  return results;
}

double goalShare(const BalanceResults& r, std::size_t d, std::size_t s) {
  int goals = 0;
  for (int i = 0; i < r.plan.runs; ++i) goals += r.run(d, s, i).end == BalanceRun::End::Goal ? 1 : 0;
  return static_cast<double>(goals) / r.plan.runs;
}

// The command run as a user runs it, in a folder of its own.
class BalanceCommand : public test::BalanceFolderTest {};

// The same seed gives the same report, byte for byte, played in one process or spread over
// several; another seed gives other players.
TEST_F(BalanceCommand, SameSeedGivesTheSameReportWhateverTheJobs) {
  const std::string common = "--assets " + kAssets.string() + " balance --runs 4 --difficulty 1,2 --skill sharp,clumsy";
  std::map<std::string, std::map<std::string, std::string>> reports;
  for (const std::string variant : {"--jobs 1 --seed 7", "--jobs 3 --seed 7", "--jobs 5 --seed 7", "--jobs 3 --seed 8"}) {
    const std::filesystem::path out = folder_ / std::to_string(reports.size());
    const test::ProgramRun o = runProgram(common + " " + variant + " --out " + out.string(), "2>/dev/null");
    ASSERT_EQ(o.status, 0) << variant << "\n" << o.output;
    reports[variant] = filesIn(out);
    EXPECT_EQ(reports[variant]["report.md"], o.output) << "the page is also printed";
  }
  const auto& first = reports["--jobs 1 --seed 7"];
  ASSERT_EQ(first.size(), 1u + 1u + 3u * 2u) << "the page, the goal share, three plots per difficulty";
  EXPECT_EQ(reports["--jobs 3 --seed 7"], first);
  EXPECT_EQ(reports["--jobs 5 --seed 7"], first);
  EXPECT_NE(reports["--jobs 3 --seed 8"].at("report.md"), first.at("report.md"));
  EXPECT_NE(first.at("report.md").find("--difficulty 1,2 --skill sharp,clumsy --seed 7"), std::string::npos);
  for (const auto& [name, text] : first)
    if (name.ends_with(".svg")) {
      EXPECT_TRUE(text.starts_with("<svg ") && text.ends_with("</svg>\n")) << name;
    }
}

// A perfect player is the autopilot as it always played; a clumsy one, slow to react, aiming
// wide and missing double taps, reaches the goal plainly less often than a sharp one.
TEST(Balance, AClumsierPlayerReachesTheGoalLessOften) {
  const BalanceResults perfectRuns = play(planOf({1.0f}, {"perfect"}, 2), 2);

  HostCore host(gameTypes(), test::shippedAssets());
  Autopilot pilot(host.engine());
  HeadlessPlayOptions options;
  options.scene = "Proposal3";
  const Result<StageReport> plain = playStage(host, pilot, options);
  ASSERT_TRUE(plain) << plain.message();
  for (int i = 0; i < perfectRuns.plan.runs; ++i) {
    const BalanceRun& perfect = perfectRuns.run(0, 0, i);
    ASSERT_EQ(perfect.end, plain->outcome == StageReport::Outcome::GoalReached ? BalanceRun::End::Goal : BalanceRun::End::Fell);
    EXPECT_EQ(perfect.seconds, static_cast<float>(plain->runSeconds));
    EXPECT_EQ(perfect.doubleTaps, pilot.doubleTaps());
    EXPECT_EQ(perfect.missedDoubleTaps, 0);
  }

  const BalanceResults r = play(planOf({1.0f}, {"sharp", "clumsy"}, 40), 4);
  ASSERT_EQ(r.runs.size(), 80u);
  const double sharp = goalShare(r, 0, 0);
  const double clumsy = goalShare(r, 0, 1);
  EXPECT_GE(sharp, 0.9);
  EXPECT_LE(clumsy, sharp - 0.05) << "sharp " << sharp << ", clumsy " << clumsy;
  int missed = 0, hitsSharp = 0, hitsClumsy = 0;
  for (int i = 0; i < r.plan.runs; ++i) {
    missed += r.run(0, 1, i).missedDoubleTaps;
    hitsSharp += r.run(0, 0, i).hits;
    hitsClumsy += r.run(0, 1, i).hits;
    EXPECT_EQ(r.run(0, 0, i).errors + r.run(0, 1, i).errors, 0);
  }
  EXPECT_GT(missed, 0);
  EXPECT_GT(hitsClumsy, hitsSharp);
}

// The health rule, as the game applies it: a run ends by hits only when health lands on 0
// exactly.
TEST(Balance, HealthRuleLandsOnZeroOrNever) {
  struct Case {
    float difficulty;
    int hitsToEnd;  // 0: never
    std::size_t hitsShown;
    float last;
  };
  const Case cases[] = {
      {1.0f, 10, 10, 0.0f}, {1.5f, 0, 7, -5.0f}, {2.0f, 5, 5, 0.0f},  {2.5f, 4, 4, 0.0f},
      {3.0f, 0, 4, -20.0f}, {0.1f, 100, 100, 0.0f}, {0.0f, 0, 0, 0.0f},
  };
  for (const Case& c : cases) {
    const HealthRule rule = healthRule(100.0f, 10.0f, c.difficulty);
    EXPECT_EQ(rule.hitsToEnd, c.hitsToEnd) << c.difficulty;
    ASSERT_EQ(rule.after.size(), c.hitsShown) << c.difficulty;
    if (!rule.after.empty()) {
      EXPECT_EQ(rule.after.back(), c.last) << c.difficulty;
    }
  }
}

// The same players at two difficulties: where two hits land health on 0 (difficulty 5) some
// clumsy runs end by hits; where they step past it (4.5) none does, however often they are hit,
// and the report says so beside each difficulty.
TEST(Balance, ReportShowsWhatTheHealthRuleDoesAtEachDifficulty) {
  const BalanceResults r = play(planOf({5.0f, 4.5f}, {"clumsy"}, 16), 4);
  int endedByHits = 0, hitTwiceOrMore = 0;
  for (int i = 0; i < r.plan.runs; ++i) {
    endedByHits += r.run(0, 0, i).end == BalanceRun::End::NoHealth ? 1 : 0;
    EXPECT_NE(r.run(1, 0, i).end, BalanceRun::End::NoHealth) << "run " << i;
    hitTwiceOrMore += r.run(1, 0, i).hits >= 2 ? 1 : 0;
  }
  EXPECT_GT(endedByHits, 0);
  EXPECT_GT(hitTwiceOrMore, 0);

  const std::string page = balanceReport(r).front().text;
  EXPECT_NE(page.find("| 5 | 100 | 50 | 50, 0 | at hit 2 |"), std::string::npos) << page;
  EXPECT_NE(page.find("| 4.5 (never by hits) | 100 | 45 | 55, 10, -35 | **never**: health passes 0 without landing on it |"),
            std::string::npos)
      << page;
}

// Bad options are refused before any run, each with one line naming the option and the value.
TEST_F(BalanceCommand, BadOptionsAreRefusedWithOneLine) {
  const std::string file = write("a-file", "x");
  struct Case {
    std::string args;
    std::string line;
  };
  const std::string notANumber = "expected a number from 0 to 1000, got ";
  const Case cases[] = {
      {"", "runner: --runs is required"},
      {"--runs 0", "runner: --runs: expected a whole number from 1 to 1000000, got \"0\""},
      {"--runs 3x", "runner: --runs: expected a whole number from 1 to 1000000, got \"3x\""},
      {"--runs 1000000 --difficulty 1,2,3,4,5,6,7,8,9,10,11",
       "runner: --runs: 33000000 runs in all (runs × difficulties × skills) is more than 10000000"},
      {"--runs 2 --difficulty 1,,2", "runner: --difficulty: " + notANumber + "\"\" (a list is written 1,1.5,2)"},
      {"--runs 2 --difficulty -1", "runner: --difficulty: " + notANumber + "\"-1\""},
      {"--runs 2 --difficulty nan", "runner: --difficulty: " + notANumber + "\"nan\""},
      {"--runs 2 --difficulty 1.5,1.50", "runner: --difficulty: 1.5 is listed twice"},
      {"--runs 2 --skill sharp,wizard", "runner: --skill: expected one of perfect, sharp, average, clumsy, got \"wizard\""},
      {"--runs 2 --skill clumsy,clumsy", "runner: --skill: clumsy is listed twice"},
      {"--runs 2 --jobs 0", "runner: --jobs: expected a whole number from 1 to 1024, got \"0\""},
      // An option given with an empty value is malformed, not left out.
      {"--runs ''", "runner: --runs: expected a whole number from 1 to 1000000, got \"\""},
      {"--runs 2 --jobs ''", "runner: --jobs: expected a whole number from 1 to 1024, got \"\""},
      {"--runs 2 --seed -4", "runner: --seed: expected a whole number from 0 to 9223372036854775807, got \"-4\""},
      {"--runs 2 --scene NoSuchStage", "runner: " + kAssets.string() + "/scenes/NoSuchStage.json: no such scene file"},
      {"--runs 2 --scene Demo", "runner: " + kAssets.string() + "/scenes/Demo.json: no object has a PlayerScript"},
      // Refused before the first of a million runs: the time limit would end it otherwise.
      {"--runs 1000000 --difficulty 1 --skill perfect --jobs 1 --out " + file,
       "runner: " + file + ": cannot make the report folder"},
  };
  for (const Case& c : cases) {
    const test::ProgramRun o =
        runProgram("--assets " + kAssets.string() + " balance " + c.args, "2>&1 >/dev/null", "timeout 120");
    EXPECT_NE(o.status, 0) << c.args;
    EXPECT_TRUE(o.output.starts_with(c.line)) << c.args << "\n" << o.output;
    EXPECT_EQ(lineCount(o.output), 1) << c.args << "\n" << o.output;
  }
}

// A disk that fills while the report is written (a limit on the size of a file stands in for
// it): one line names the file, and nothing torn is left: the last report's page is whole, every
// plot there is whole, and no temporary file is left beside them.
TEST_F(BalanceCommand, AFullDiskLeavesNoTornReport) {
  const std::string out = path("report");
  write("report/report.md", "the last report\n");
  const test::ProgramRun o =
      runProgram("--assets " + kAssets.string() + " balance --runs 2 --difficulty 1 --skill sharp --out " + out,
                 "2>&1 >/dev/null", "ulimit -f 2; trap '' XFSZ;");
  EXPECT_EQ(o.status, 1) << o.output;
  EXPECT_EQ(lineCount(o.output), 1) << o.output;
  EXPECT_TRUE(o.output.starts_with("runner: " + out + "/")) << o.output;
  EXPECT_NE(o.output.find("File too large"), std::string::npos) << o.output;
  const auto files = filesIn(out);
  EXPECT_EQ(files.at("report.md"), "the last report\n");
  for (const auto& [name, text] : files) {
    EXPECT_FALSE(name.starts_with(".")) << name << ": a temporary is left";
    if (name != "report.md") {
      EXPECT_TRUE(text.starts_with("<svg ") && text.ends_with("</svg>\n")) << name;
    }
  }
}

}  // namespace
}  // namespace runner
