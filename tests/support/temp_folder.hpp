#pragma once
// A folder of its own for each test that writes files, and a fixture that gives one to every test
// of a suite, with the file helpers the command-line tests share.
//
// Several builds (presets, CI, a developer) run their tests at once, and ctest runs each test in a
// process of its own beside others, all in the one system temporary folder. A fixed name there
// would be shared and removed under another run's feet; each folder is therefore made by mkdtemp,
// unique on the machine, and named after the test that made it so that one left by a crashed run
// says whose it is.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

namespace runner::test {

/// A fresh, empty folder under the system's temporary folder, removed with everything in it when
/// the object goes.
class TempFolder {
 public:
  TempFolder() : path_(make()) {}
  ~TempFolder() { removeAll(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

  /// Writes `text` as the file `name` of the folder (making the folders on its way); returns its
  /// path.
  std::filesystem::path write(const std::filesystem::path& name, std::string_view text) const {
    const std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

 private:
  // "runner_<suite>_<test>_XXXXXX", the names reduced to letters, digits and '_' (a parameterised
  // test's name holds '/').
  static std::filesystem::path make() {
    std::string name = "runner";
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
      name += std::string("_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    name.resize(std::min<std::size_t>(name.size(), 120));
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "_XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::filesystem::filesystem_error("cannot make a temporary folder", pattern,
                                              std::error_code(errno, std::generic_category()));
    return pattern;
  }
  // Tests make folders read-only to see a write refused: the owner gets its rights back first.
  static void removeAll(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (!ec) return;
    restoreRights(folder);
    std::filesystem::remove_all(folder, ec);
  }
  static void restoreRights(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, ec))) return;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) restoreRights(entry.path());
  }

  std::filesystem::path path_;
};

/// A fixture whose every test has a TempFolder of its own, `folder_`.
class TempFolderTest : public ::testing::Test {
 protected:
  /// The path of `name` in the folder.
  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  /// Writes `text` as the file `name` in the folder; returns its path.
  std::string write(const std::string& name, const std::string& text) const { return temp_.write(name, text).string(); }
  /// The whole content of a file ("" if there is none).
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  /// How many lines `text` holds.
  static int lineCount(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
  }

  const TempFolder temp_;
  const std::filesystem::path& folder_ = temp_.path();
};

}  // namespace runner::test
