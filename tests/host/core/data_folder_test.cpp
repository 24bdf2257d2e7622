// The data folder's place (the base-directory convention) and its creation.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/store/atomic_file.hpp"
#include "host/core/data_folder.hpp"
#include "support/temp_folder.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

// An absolute XDG_DATA_HOME wins, even with no HOME; an empty or relative one is passed over for
// .local/share under HOME. With neither, the folder is placed relative to the working directory.
TEST(DataFolderTest, FollowsTheBaseDirectoryConvention) {
  struct Case {
    const char* xdgDataHome;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/data", "/home/ada", "/data/runner"},
      {"", "/home/ada", "/home/ada/.local/share/runner"},
      {"relative/data", "/home/ada", "/home/ada/.local/share/runner"},
      {"/data", "", "/data/runner"},
      {"", "", "./runner-data"},
  };
  for (const auto& c : cases) {
    // Names both inputs in a failure, since several cases expect the same path.
    SCOPED_TRACE(std::string("XDG_DATA_HOME=") + c.xdgDataHome + " HOME=" + c.home);
    EXPECT_EQ(dataFolderFor(c.xdgDataHome, c.home), fs::path(c.expected));
  }
}

TEST(DataFolderTest, EnsureFolderCreatesNestedFoldersAndNamesTheOneItCannot) {
  const test::TempFolder temp;
  const fs::path& folder = temp.path();
  const fs::path nested = folder / "a" / "b" / "runner";
  EXPECT_TRUE(ensureFolder(nested));
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_TRUE(ensureFolder(nested));  // already there
  // Writing a file inside shows that the folder can be used, beyond merely existing.
  ASSERT_TRUE(writeFileAtomically(nested / "store.txt", "usable"));

  ASSERT_TRUE(writeFileAtomically(folder / "plain-file", "not a folder"));
  // Two ways to be blocked: the path itself is a file, or one of its parents is.
  for (const fs::path& blocked : {folder / "plain-file", folder / "plain-file" / "runner"}) {
    const auto error = ensureFolder(blocked);
    ASSERT_FALSE(error) << blocked;
    // The message must name the folder asked for and stay on one line.
    EXPECT_NE(error.message().find(blocked.string()), std::string::npos) << error.message();
    EXPECT_EQ(error.message().find('\n'), std::string::npos) << error.message();
  }
}

}  // namespace
}  // namespace runner
