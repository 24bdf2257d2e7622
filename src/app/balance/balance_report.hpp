#pragma once
/// The report of balance runs: a Markdown page with its tables, and SVG plots beside it. Made
/// from the results alone, so the same results give the same bytes.
#include <string>
#include <vector>

#include "app/balance/balance_runs.hpp"

namespace runner {

struct ReportFile {
  std::string name;  // a file name, no folder
  std::string text;
};

/// The report's files: "report.md" first, then the plots it shows.
std::vector<ReportFile> balanceReport(const BalanceResults& results);

/// A difficulty as the report and the command line write it (1, 1.5, 0.25).
std::string difficultyText(float difficulty);

}  // namespace runner
