#pragma once
/// `runner balance`: plays a stage many times at several difficulties and skills, over the
/// machine's cores, and writes a report with plots.
#include <filesystem>
#include <string>

namespace CLI {
class App;
}

namespace runner {

/// The sub-command's options as typed (checked by runBalanceCommand, each with a one-line error).
struct BalanceArgs {
  std::string runs;
  std::string difficulties = "1,1.5,2";
  std::string skills = "sharp,average,clumsy";
  std::string jobs;  // "": one per core
  std::string seed = "1";
  std::string out = "balance-report";
  std::string scene = "Proposal3";
};

/// Adds the `balance` sub-command to `app`; what it parses lands in `args`.
CLI::App* addBalanceCommand(CLI::App& app, BalanceArgs& args);

/// Runs the balance runs and writes the report; returns the exit status (0: written).
int runBalanceCommand(const BalanceArgs& args, const std::filesystem::path& assets);

}  // namespace runner
