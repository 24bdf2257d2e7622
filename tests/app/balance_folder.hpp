#pragma once
// The fixture of the balance command's tests: a folder of its own for each test (other builds
// share /tmp), and the report folders' files read whole.
#include <filesystem>
#include <map>
#include <string>

#include "support/temp_folder.hpp"

namespace runner::test {

class BalanceFolderTest : public TempFolderTest {
 protected:
  /// Every file in `folder`, by name.
  static std::map<std::string, std::string> filesIn(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      files[entry.path().filename().string()] = read(entry.path().string());
    return files;
  }
};

}  // namespace runner::test
