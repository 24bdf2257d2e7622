#pragma once
/// `runner balance`: plays a stage many times at several difficulties and skills (and swept
/// values), over the machine's cores or as one shard of many, and writes a report with plots;
/// `runner balance merge` makes the report of a set of shards.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace runner {

/// The sub-command's options as typed (checked by runBalanceCommand, each with a one-line error).
struct BalanceArgs {
  // Options with no default are held as given or not: an empty value given is refused, not
  // taken for the option left out.
  std::optional<std::string> runs;
  std::string difficulties = "1,1.5,2";
  std::string skills = "sharp,average,clumsy";
  std::optional<std::string> jobs;  // not given: one per core
  std::string seed = "1";
  std::string out = "balance-report";
  std::string scene = "Proposal3";
  std::vector<std::string> sets;  // each --set as typed
  std::optional<std::string> targetShare;  // not given: none
  std::optional<std::string> shard;        // "K/N", or not given: the whole plan
  /// `balance merge DIR…`: the shard files' folders (or the files), and the report folder.
  bool merge = false;
  std::vector<std::string> shardPaths;
  std::string mergeOut = "balance-report";
};

/// Adds the `balance` sub-command to `app`; what it parses lands in `args`.
CLI::App* addBalanceCommand(CLI::App& app, BalanceArgs& args);

/// Runs the balance runs (or merges shards) and writes the report, or the shard's file; returns
/// the exit status: 0 written, 2 written but with runs missing (the report's header says which),
/// 1 refused or failed, with one line.
int runBalanceCommand(const BalanceArgs& args, const std::filesystem::path& assets);

}  // namespace runner
