// The docs' scene examples are real scenes: every ```json block of the project's Markdown pages
// that holds "objects" passes `runner check` with no warning, and plays 120 frames with no error
// line in its log, run as a reader would run them (CONTRIBUTING's way to add a scene).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/program.hpp"
#include "support/temp_folder.hpp"

namespace runner::test {
namespace {

namespace fs = std::filesystem;

struct Example {
  std::string page;  // relative to the source tree
  int line = 0;      // of the block's opening fence
  std::string json;
};

std::vector<fs::path> markdownPages() {
  const fs::path root = RUNNER_SOURCE_DIR;
  std::vector<fs::path> pages;
  for (const char* page : {"README.md", "CONTRIBUTING.md", "bench/README.md"})
    if (fs::exists(root / page)) pages.push_back(root / page);
  for (const auto& entry : fs::recursive_directory_iterator(root / "docs"))
    if (entry.path().extension() == ".md") pages.push_back(entry.path());
  return pages;
}

std::vector<Example> sceneExamples() {
  std::vector<Example> examples;
  for (const fs::path& page : markdownPages()) {
    std::ifstream in(page);
    std::string line;
    Example* open = nullptr;
    for (int number = 1; std::getline(in, line); ++number) {
      if (open == nullptr && line.starts_with("```json")) {
        examples.push_back({fs::relative(page, RUNNER_SOURCE_DIR).generic_string(), number, ""});
        open = &examples.back();
      } else if (open != nullptr && line.starts_with("```")) {
        if (open->json.find("\"objects\"") == std::string::npos) examples.pop_back();
        open = nullptr;
      } else if (open != nullptr) {
        open->json += line + "\n";
      }
    }
  }
  return examples;
}

using DocsExamples = TempFolderTest;

TEST_F(DocsExamples, EverySceneExamplePassesRunnerCheckAndPlaysWithoutErrors) {
  const std::vector<Example> examples = sceneExamples();
  ASSERT_FALSE(examples.empty()) << "no scene example found in the docs";
  const fs::path folder = folder_;
  for (std::size_t i = 0; i < examples.size(); ++i) {
    const Example& example = examples[i];
    // Scenes load by file name, so the file is named after the scene it holds.
    std::smatch name;
    ASSERT_TRUE(std::regex_search(example.json, name, std::regex(R"re("scene"\s*:\s*"([^"]+)")re")))
        << example.page << ":" << example.line << ": the example names no scene";
    const fs::path file = folder / std::to_string(i) / (name[1].str() + ".json");
    fs::create_directories(file.parent_path());
    std::ofstream(file) << example.json;
    const ProgramRun run = runProgram("check " + file.string());
    EXPECT_EQ(run.status, 0) << example.page << ":" << example.line << ":\n" << run.output;
    EXPECT_NE(run.output.find(": ok"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("warning"), std::string::npos) << example.page << ":" << example.line << ":\n" << run.output;
    const ProgramRun played = runProgram("sim --frames 120 --scene " + file.string());
    EXPECT_EQ(played.status, 0) << example.page << ":" << example.line;
    EXPECT_EQ(played.output.find("\"level\":\"error\""), std::string::npos)
        << example.page << ":" << example.line << ": logs errors as it plays:\n" << played.output.substr(0, 600);
    EXPECT_EQ(played.output.find("error line"), std::string::npos) << example.page << ":" << example.line;
  }
}

}  // namespace
}  // namespace runner::test
