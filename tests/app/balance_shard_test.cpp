// Shards of a balance plan: each plays a slice of the runs and writes a file; a complete set merges
// into the report one unsharded run makes, byte for byte, however many processes each shard used.
// A set that is not whole or not of one plan, seed and build is refused with a line naming it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "app/balance/content_hash.hpp"
#include "balance_folder.hpp"
#include "support/program.hpp"

namespace runner {
namespace {

using test::runProgram;

const std::string kAssets = RUNNER_SOURCE_DIR "/assets";
/// A small sweep: two difficulties, two skills, two values.
std::string planOf(int runs, int seed) {
  return "--assets " + kAssets + " balance --runs " + std::to_string(runs) + " --difficulty 1,5 --skill sharp,clumsy --seed " +
         std::to_string(seed) + " --set player.PlayerScript.runSpeed=0.8,1";
}
const std::string kPlan = planOf(5, 4);

class BalanceShards : public test::BalanceFolderTest {
 protected:
  /// Plays shard K of N of `plan` into `folder`, with `jobs` processes.
  void playShard(const std::string& plan, int k, int n, int jobs, const std::string& folder) {
    const test::ProgramRun o = runProgram(plan + " --shard " + std::to_string(k) + "/" + std::to_string(n) +
                                              " --jobs " + std::to_string(jobs) + " --out " + folder,
                                          "2>&1");
    ASSERT_EQ(o.status, 0) << o.output;
    EXPECT_EQ(o.output.rfind("runner: balance: shard " + std::to_string(k) + " of " + std::to_string(n) + ": ", 0), 0u)
        << o.output;
  }
  /// `text` with its last line's checksum made to match again, as if the file had been written so.
  static std::string resealed(std::string text) {
    const std::size_t last = text.rfind("\nchecksum ");
    text.resize(last + 1);
    char sum[20];
    std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(contentHash(text)));
    return text + "checksum " + sum + "\n";
  }
  /// The plan-data line's JSON, and the file with another in its place (and a plan line to match).
  static std::string planData(const std::string& text) {
    const std::size_t at = text.find("\nplan-data ") + 11;
    return text.substr(at, text.find('\n', at) - at);
  }
  static std::string withPlanData(std::string text, const std::string& data) {
    const std::size_t hashAt = text.find("\nplan ") + 6;
    char hash[20];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(contentHash(data)));
    text.replace(hashAt, 16, hash);
    const std::size_t at = text.find("\nplan-data ") + 11;
    return text.replace(at, text.find('\n', at) - at, data);
  }
  static std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  }
};

// Four shards, each in its own number of processes, merged from two folders: the same page and
// plots as one run, byte for byte.
TEST_F(BalanceShards, AMergedSetIsTheReportOfOneRun) {
  const test::ProgramRun whole = runProgram(kPlan + " --jobs 3 --out " + path("whole"), "2>/dev/null");
  ASSERT_EQ(whole.status, 0) << whole.output;
  for (int k = 1; k <= 4; ++k) playShard(kPlan, k, 4, k, path(k <= 2 ? "shards-a" : "shards-b"));
  EXPECT_EQ(filesIn(path("shards-a")).size(), 2u);
  const test::ProgramRun merged =
      runProgram("balance merge " + path("shards-a") + " " + path("shards-b") + " --out " + path("merged"), "2>/dev/null");
  ASSERT_EQ(merged.status, 0) << merged.output;
  EXPECT_EQ(merged.output, whole.output);
  EXPECT_EQ(filesIn(path("merged")), filesIn(path("whole")));
}

// What cannot be merged is refused with one line that names the file or the shard.
TEST_F(BalanceShards, ASetThatIsNotWholeOrNotOfOnePlanIsRefused) {
  for (int k = 1; k <= 3; ++k) playShard(kPlan, k, 3, 1, path("set"));
  playShard(kPlan, 2, 3, 2, path("again"));
  playShard(planOf(5, 5), 2, 3, 1, path("seed"));
  playShard(planOf(6, 4), 2, 3, 1, path("plan"));
  playShard(kPlan, 2, 4, 1, path("four"));
  const std::string one = read(path("set/shard-1-of-3.balance"));
  const std::string two = path("set/shard-2-of-3.balance");
  const std::string three = path("set/shard-3-of-3.balance");
  const auto withSecond = [&](const std::string& name, const std::string& text) {
    write(name + "/shard-1-of-3.balance", one);
    write(name + "/shard-2-of-3.balance", text);
    write(name + "/shard-3-of-3.balance", read(three));
    return path(name);
  };
  const std::string build = one.substr(one.find("\nbuild ") + 7, 40);
  const std::string second = read(two);
  struct Case {
    std::string folders;
    std::string line;
  };
  const Case cases[] = {
      {path("set/shard-1-of-3.balance") + " " + three, "runner: balance merge: shard 2 of 3 is missing (the files given hold shards 1, 3)"},
      {path("set") + " " + path("again"), "runner: balance merge: shard 2 of 3 is given twice: " + two + " and " +
                                              path("again/shard-2-of-3.balance")},
      {path("set/shard-1-of-3.balance") + " " + path("seed") + " " + three,
       "runner: balance merge: " + path("seed/shard-2-of-3.balance") + ": played with seed 5, " +
           path("set/shard-1-of-3.balance") + " with seed 4"},
      {path("set/shard-1-of-3.balance") + " " + path("plan") + " " + three,
       "runner: balance merge: " + path("plan/shard-2-of-3.balance") + ": a shard of another plan than " +
           path("set/shard-1-of-3.balance") + " (other options)"},
      {path("set/shard-1-of-3.balance") + " " + path("four"),
       "runner: balance merge: " + path("four/shard-2-of-4.balance") + ": one of 4 shards, " +
           path("set/shard-1-of-3.balance") + " one of 3"},
      {withSecond("build", resealed(replaced(second, build, std::string(40, 'a')))),
       "runner: balance merge: " + path("build/shard-2-of-3.balance") + ": played by another build of runner than " +
           path("build/shard-1-of-3.balance") + " (build aaaaaaaaaaaa, not " + build.substr(0, 12) + ")"},
      {withSecond("scene", resealed(withPlanData(second, replaced(planData(second), "\"sceneHash\": \"", "\"sceneHash\": \"0")))),
       "runner: balance merge: " + path("scene/shard-2-of-3.balance") + ": a shard of another plan than " +
           path("scene/shard-1-of-3.balance") + " (another scene, or its file changed)"},
      {withSecond("unsigned", resealed(replaced(second, "\"runs\": 5", "\"runs\": 6"))),
       "runner: balance merge: " + path("unsigned/shard-2-of-3.balance") + ": damaged (a line is not as a shard writes it)"},
      {withSecond("flipped", replaced(second, "\nrun 1 ", "\nrun 1 1")),
       "runner: balance merge: " + path("flipped/shard-2-of-3.balance") + ": damaged (its checksum does not match): play that shard again"},
      {withSecond("cut", second.substr(0, second.size() / 2)),
       "runner: balance merge: " + path("cut/shard-2-of-3.balance") + ": damaged (its checksum does not match)"},
      {withSecond("stranger", resealed(replaced(second, "\nrun 1 ", "\nrun 0 "))),
       "runner: balance merge: " + path("stranger/shard-2-of-3.balance") + ": damaged (run 0 is not one of its own)"},
      {withSecond("newer", resealed(replaced(second, "runner balance shard 1\n", "runner balance shard 2\n"))),
       "runner: balance merge: " + path("newer/shard-2-of-3.balance") +
           ": a shard file of another format (\"runner balance shard 2\"); this runner reads \"runner balance shard 1\""},
      {withSecond("other", "hello\n"),
       "runner: balance merge: " + path("other/shard-2-of-3.balance") + ": not a balance shard file"},
      {path("nothing-here"), "runner: balance merge: " + path("nothing-here") + ": no such folder or shard file"},
  };
  std::filesystem::create_directories(path("empty"));
  for (const Case& c : cases) {
    const test::ProgramRun o = runProgram("balance merge " + c.folders + " --out " + path("report"), "2>&1 >/dev/null");
    EXPECT_EQ(o.status, 1) << c.folders << "\n" << o.output;
    EXPECT_TRUE(o.output.starts_with(c.line)) << c.folders << "\n" << o.output;
    EXPECT_EQ(lineCount(o.output), 1) << c.folders << "\n" << o.output;
  }
  const test::ProgramRun empty = runProgram("balance merge " + path("empty"), "2>&1 >/dev/null");
  EXPECT_EQ(empty.output, "runner: balance merge: " + path("empty") + ": holds no shard files (shard-K-of-N.balance)\n");
  EXPECT_FALSE(std::filesystem::exists(path("report"))) << "nothing is written for a set that is refused";
}

// A shard that lost runs (one of its workers died) merges with those runs missing, and the
// report's header counts them and names the shard and the worker.
TEST_F(BalanceShards, AShardsLostRunsShowInTheMergedReport) {
  for (int k = 1; k <= 2; ++k) playShard(kPlan, k, 2, 1, path("set"));
  // Shard 2 as its file reads when a worker died after three of its runs.
  std::string second = read(path("set/shard-2-of-2.balance"));
  const std::size_t firstRun = second.find("\nrun ") + 1;
  std::size_t kept = firstRun;
  for (int i = 0; i < 3; ++i) kept = second.find('\n', kept) + 1;
  second = second.substr(0, firstRun) + "failure \"worker 2 of 2 was ended by signal 9 (Killed)\"\n" +
           second.substr(firstRun, kept - firstRun) + second.substr(second.rfind("checksum "));
  write("set/shard-2-of-2.balance", resealed(second));
  const test::ProgramRun merged = runProgram("balance merge " + path("set") + " --out " + path("merged"), "2>&1 >/dev/null");
  EXPECT_EQ(merged.status, 2) << merged.output;
  EXPECT_EQ(lineCount(merged.output), 2) << merged.output;
  EXPECT_NE(merged.output.find("runner: balance: 17 of 40 runs are missing (the report's header says why)\n"),
            std::string::npos)
      << merged.output;
  EXPECT_NE(read(path("merged/report.md"))
                .find("\n**17 of 40 runs are missing**: every table below counts only the runs that were played. "
                      "Shard 2 of 2: worker 2 of 2 was ended by signal 9 (Killed).\n"),
            std::string::npos);
}

// A shard file is outside input: one that asks for more runs than any plan may hold is refused
// before anything is made of it, however well it is sealed.
TEST_F(BalanceShards, AShardOfAnImpossiblePlanIsRefused) {
  playShard(kPlan, 1, 1, 1, path("one"));
  const std::string file = path("one/shard-1-of-1.balance");
  std::string skills;
  for (int i = 0; i < 100; ++i) skills += std::string(i > 0 ? ", " : "") + "\"sharp\"";
  const std::string data = replaced(replaced(planData(read(file)), "\"runs\": 5", "\"runs\": 1000000"),
                                    "\"skills\": [\"sharp\", \"clumsy\"]", "\"skills\": [" + skills + "]");
  write("one/shard-1-of-1.balance", resealed(withPlanData(read(file), data)));
  const test::ProgramRun o = runProgram("balance merge " + path("one") + " --out " + path("report"), "2>&1 >/dev/null");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.output, "runner: balance merge: " + file + ": damaged (its plan is not as a shard writes it): play that shard again\n");
}

TEST_F(BalanceShards, ABadShardOptionIsRefused) {
  for (const std::string shard : {"0/4", "5/4", "4", "1/0", "a/b", "1/100001", "1/-2"}) {
    const test::ProgramRun o = runProgram(kPlan + " --shard " + shard + " --out " + path("out"), "2>&1 >/dev/null");
    EXPECT_EQ(o.status, 1) << shard;
    EXPECT_EQ(o.output, "runner: --shard: expected K/N, the K-th of N shards (1/4 … 4/4), got \"" + shard + "\"\n");
  }
}

}  // namespace
}  // namespace runner
