// The layers hold: every #include under src/ and every target_link_libraries of its CMake files
// is checked against the table below, the one place the layers are written. Static libraries
// would not turn a wrong include into a link error by themselves; this test does.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

/// What third-party code a folder may take: none (game code: the C++ library, POSIX and glm's
/// headers only), glm (the engine: those headers, and glm as its one library), or any.
enum class ThirdParty { None, Glm, Any };

/// One folder of src/ (a library of its own) and the folders right below it that it builds on.
/// A folder may include and link its own code and everything below it, directly or through the
/// folders it names; never a folder above it or beside it. Rows go from the bottom up.
struct Folder {
  const char* path;
  std::vector<const char*> below;
  ThirdParty thirdParty;
};

const std::vector<Folder> kLayers = {
    // The engine: the interface behaviours use, and the frame.
    {"engine", {}, ThirdParty::Glm},
    // Backends: one outside library each, behind an engine interface.
    {"backends/bullet", {"engine"}, ThirdParty::Any},
    {"backends/attribution", {"engine"}, ThirdParty::Any},
    {"backends/gl", {"engine"}, ThirdParty::Any},
    {"backends/gltf", {"engine"}, ThirdParty::Any},
    // Hosts: the core runs the engine with physics, storage and input; the window and the page
    // are its real-time platforms, and both draw with the GL renderer.
    {"host/core", {"backends/bullet", "backends/attribution"}, ThirdParty::Any},
    {"host/window", {"host/core", "backends/gl"}, ThirdParty::Any},
    {"host/web", {"host/core", "backends/gl"}, ThirdParty::Any},
    // Game code: the stage manager, the player who raises its flags, and what watches the player.
    {"stage", {"engine"}, ThirdParty::None},
    {"player", {"stage"}, ThirdParty::None},
    {"cameras", {"player"}, ThirdParty::None},
    {"hazards", {"player"}, ThirdParty::None},
    {"hud", {"player"}, ThirdParty::None},
    {"tutorials", {"player"}, ThirdParty::None},
    {"effects", {"player"}, ThirdParty::None},
    {"attribution", {"engine"}, ThirdParty::None},
    // The programs: the runner command and the page.
    {"app",
     {"host/window", "host/web", "backends/gltf", "cameras", "hazards", "hud", "tutorials", "effects", "attribution"},
     ThirdParty::Any},
};

// Angle includes the engine and game code may use: the C++ library, POSIX, glm.
bool isPlainSystemHeader(const std::string& name) {
  static const std::array<const char*, 6> posix = {"unistd.h", "fcntl.h", "signal.h", "errno.h",
                                                   "time.h", "poll.h"};
  if (name.find('.') == std::string::npos && name.find('/') == std::string::npos) return true;
  if (name.starts_with("experimental/") || name.starts_with("glm/") || name.starts_with("sys/")) return true;
  return std::find(posix.begin(), posix.end(), name) != posix.end();
}

/// The table's folders with, for each, every folder it may use (its own included).
class LayerTable {
 public:
  explicit LayerTable(const std::vector<Folder>& folders) {
    for (const Folder& f : folders) {
      rows_[f.path] = &f;
      std::set<std::string>& usable = usable_[f.path];
      usable.insert(f.path);
      for (const char* b : f.below) {
        const auto lower = usable_.find(b);
        // Rows go from the bottom up, so a folder below is complete when its user is read.
        if (lower != usable_.end()) usable.insert(lower->second.begin(), lower->second.end());
      }
    }
  }

  /// The table's folder holding `rel` (a path under src/): the longest folder path it starts with.
  std::optional<std::string> folderOf(const fs::path& rel) const {
    std::optional<std::string> best;
    for (const auto& [path, _] : rows_) {
      const fs::path folder(path);
      if (std::mismatch(folder.begin(), folder.end(), rel.begin(), rel.end()).first == folder.end() &&
          (!best || path.size() > best->size())) {
        best = path;
      }
    }
    return best;
  }

  bool mayUse(const std::string& from, const std::string& to) const { return usable_.at(from).contains(to); }
  ThirdParty thirdParty(const std::string& folder) const { return rows_.at(folder)->thirdParty; }

 private:
  std::map<std::string, const Folder*> rows_;
  std::map<std::string, std::set<std::string>> usable_;
};

// Where a file or a CMake target sits: a folder of the table, or the build's own cmake/ files
// (which everyone may use).
constexpr const char* kBuild = "cmake";

class LayerCheck {
 public:
  LayerCheck(fs::path root, const std::vector<Folder>& layers)
      : root_(std::move(root)), src_(root_ / "src"), table_(layers) {}

  std::vector<std::string> run() {
    for (const auto& entry : fs::recursive_directory_iterator(src_)) {
      // A CMake file may sit between folders, adding those below it.
      if (entry.is_directory() || entry.path().filename() == "CMakeLists.txt") continue;
      if (!folderOf(entry.path())) {
        unnamed_.insert(relative(entry.path().parent_path()) + "/");
        continue;
      }
      const std::string ext = entry.path().extension().string();
      if (ext == ".cpp" || ext == ".hpp" || ext == ".h") checkIncludes(entry.path());
    }
    for (const std::string& folder : unnamed_) problems_.push_back(folder + ": a folder the layer table does not name");
    std::vector<fs::path> cmakeFiles;
    for (const auto& entry : fs::recursive_directory_iterator(src_)) {
      if (entry.path().filename() == "CMakeLists.txt") cmakeFiles.push_back(entry.path());
    }
    if (fs::exists(root_ / "cmake")) {
      for (const auto& entry : fs::directory_iterator(root_ / "cmake")) {
        if (entry.path().extension() == ".cmake") cmakeFiles.push_back(entry.path());
      }
    }
    std::sort(cmakeFiles.begin(), cmakeFiles.end());
    std::vector<std::pair<fs::path, std::vector<Command>>> parsed;
    for (const auto& f : cmakeFiles) parsed.emplace_back(f, commands(f));
    for (const auto& [file, cmds] : parsed) collectTargets(file, cmds);
    for (const auto& [file, cmds] : parsed) checkLinks(file, cmds);
    checkCycles();
    std::sort(problems_.begin(), problems_.end());
    return problems_;
  }

 private:
  struct Command {
    std::string name;
    std::vector<std::string> args;
  };

  std::string relative(const fs::path& p) const { return fs::relative(p, root_).generic_string(); }

  // The table's folder of a file under src/ (or cmake/ for the build's own files); none for a
  // folder the table does not name.
  std::optional<std::string> folderOf(const fs::path& file) const {
    const fs::path rel = fs::relative(file, src_);
    if (rel.empty() || rel.begin()->string() == "..") return kBuild;
    return table_.folderOf(rel);
  }

  bool mayUse(const std::string& from, const std::string& to) const {
    return to == kBuild || from == kBuild || table_.mayUse(from, to);
  }

  void checkIncludes(const fs::path& file) {
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    const std::string from = *folderOf(file);
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string name = m[2];
      const std::string where = relative(file) + ":" + std::to_string(number) + ": ";
      if (m[1] == "<") {
        if (table_.thirdParty(from) != ThirdParty::Any && !isPlainSystemHeader(name)) {
          problems_.push_back(where + from + " code includes the third-party header <" + name + ">");
        }
        continue;
      }
      std::optional<std::string> to;
      if (fs::is_directory(src_ / fs::path(name).begin()->string())) {
        to = table_.folderOf(fs::path(name));
      } else if (fs::exists(file.parent_path() / name)) {
        to = folderOf(fs::weakly_canonical(file.parent_path() / name));
      } else {
        problems_.push_back(where + "includes \"" + name + "\", which is neither under src/ nor beside it");
        continue;
      }
      if (!to) {
        problems_.push_back(where + "includes \"" + name + "\", which is in no folder of the layer table");
      } else if (!mayUse(from, *to)) {
        problems_.push_back(where + from + " code includes " + name + " (" + *to + "), which is not below it");
      }
    }
  }

  // The commands of a CMake file, comments left out; arguments split at white space.
  static std::vector<Command> commands(const fs::path& file) {
    std::ifstream in(file);
    std::string text, line;
    while (std::getline(in, line)) {
      const auto hash = line.find('#');
      text += (hash == std::string::npos ? line : line.substr(0, hash)) + '\n';
    }
    std::vector<Command> out;
    static const std::regex head(R"(([A-Za-z_][A-Za-z0-9_]*)\s*\()");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), head); it != std::sregex_iterator(); ++it) {
      std::size_t pos = static_cast<std::size_t>(it->position() + it->length());
      int depth = 1;
      std::size_t end = pos;
      while (end < text.size() && depth > 0) {
        if (text[end] == '(') ++depth;
        if (text[end] == ')') --depth;
        ++end;
      }
      Command c{(*it)[1], {}};
      std::istringstream words(text.substr(pos, end - pos - 1));
      for (std::string w; words >> w;) c.args.push_back(w);
      out.push_back(std::move(c));
    }
    return out;
  }

  void collectTargets(const fs::path& file, const std::vector<Command>& cmds) {
    for (const Command& c : cmds) {
      const bool defines = c.name == "add_library" || c.name == "add_executable" || c.name == "runner_game_library";
      if (defines && !c.args.empty() && !c.args[0].starts_with("${")) {
        if (const auto folder = folderOf(file)) targets_[c.args[0]] = *folder;
      }
    }
  }

  void checkLinks(const fs::path& file, const std::vector<Command>& cmds) {
    for (const Command& c : cmds) {
      if (c.name != "target_link_libraries" || c.args.empty() || c.args[0].starts_with("${")) continue;
      const auto target = targets_.find(c.args[0]);
      const std::optional<std::string> own = target != targets_.end() ? target->second : folderOf(file);
      if (!own) continue;  // in a folder the table does not name, which is a problem already
      const std::string& from = *own;
      for (std::size_t i = 1; i < c.args.size(); ++i) {
        const std::string& item = c.args[i];
        if (item == "PUBLIC" || item == "PRIVATE" || item == "INTERFACE") continue;
        const std::string where = relative(file) + ": " + c.args[0] + " (" + from + ") links ";
        const auto to = targets_.find(item);
        if (to != targets_.end()) {
          links_[c.args[0]].insert(item);
          if (!mayUse(from, to->second)) {
            problems_.push_back(where + item + " (" + to->second + "), which is not below it");
          }
        } else if (!mayLinkThirdParty(from, item)) {
          problems_.push_back(where + "the third-party library " + item);
        }
      }
    }
  }

  // Libraries that link each other (directly or around a loop) should be one library. Each loop
  // is followed from its first target in name order only, so it is named once.
  void checkCycles() {
    for (const auto& [start, _] : links_) {
      std::vector<std::string> path{start};
      findLoops(start, path);
    }
  }

  void findLoops(const std::string& start, std::vector<std::string>& path) {
    const auto out = links_.find(path.back());
    if (out == links_.end()) return;
    for (const std::string& next : out->second) {
      if (next == start) {
        std::string loop;
        for (const std::string& t : path) loop += t + " -> ";
        problems_.push_back("link cycle: " + loop + start);
      } else if (next > start && std::find(path.begin(), path.end(), next) == path.end()) {
        path.push_back(next);
        findLoops(start, path);
        path.pop_back();
      }
    }
  }

  // Third-party libraries: the engine may link glm only, game code none.
  bool mayLinkThirdParty(const std::string& from, const std::string& item) const {
    if (from == kBuild) return true;
    switch (table_.thirdParty(from)) {
      case ThirdParty::None: return false;
      case ThirdParty::Glm: return item == "glm::glm";
      case ThirdParty::Any: return true;
    }
    return false;
  }

  fs::path root_;
  fs::path src_;
  LayerTable table_;
  std::set<std::string> unnamed_;
  std::map<std::string, std::string> targets_;
  std::map<std::string, std::set<std::string>> links_;
  std::vector<std::string> problems_;
};

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

TEST(Layers, EveryIncludeAndLinkOfTheSourceTreeIsAllowed) {
  const std::vector<std::string> problems = LayerCheck(RUNNER_SOURCE_DIR, kLayers).run();
  EXPECT_TRUE(problems.empty()) << joined(problems);
}

// A small tree, laid out by the table above, that keeps every rule, and plants that each break one.
class LayersFixture : public ::testing::Test {
 protected:
  // Builds the tree afresh: the planted-pairs test builds it once for each plant.
  void SetUp() override {
    for (const auto& entry : fs::directory_iterator(root_)) fs::remove_all(entry.path());
    write("cmake/options.cmake", "add_library(runner_options INTERFACE)\n");
    write("src/engine/CMakeLists.txt",
          "add_library(engine STATIC object.cpp)\ntarget_link_libraries(engine PUBLIC glm::glm PRIVATE runner_options)\n");
    write("src/engine/object.hpp", "#pragma once\n#include <vector>\n#include <glm/glm.hpp>\n#include <sys/stat.h>\n");
    write("src/engine/object.cpp", "#include \"engine/object.hpp\"\n#include \"detail/helper.hpp\"\n");
    write("src/engine/detail/helper.hpp", "#pragma once\n");
    write("src/host/window/CMakeLists.txt",
          "add_library(host_window STATIC window.cpp)\n"
          "target_link_libraries(host_window PUBLIC engine PRIVATE SDL2::SDL2 runner_options)\n");
    write("src/host/window/window.cpp", "#include \"host/window/window.hpp\"\n#include <SDL.h>\n");
    write("src/host/window/window.hpp", "#pragma once\n#include \"engine/object.hpp\"\n");
    write("src/stage/CMakeLists.txt", "runner_game_library(stage)\n");
    write("src/stage/manager.hpp", "#pragma once\n#include \"engine/object.hpp\"\n");
    write("src/player/CMakeLists.txt", "runner_game_library(player)\ntarget_link_libraries(player PUBLIC stage)\n");
    write("src/player/player.hpp", "#pragma once\n#include \"stage/manager.hpp\"\n");
    write("src/cameras/CMakeLists.txt", "runner_game_library(cameras)\ntarget_link_libraries(cameras PUBLIC player)\n");
    write("src/cameras/follow.hpp", "#pragma once\n#include \"player/player.hpp\"\n");
    write("src/hud/CMakeLists.txt", "runner_game_library(hud)\ntarget_link_libraries(hud PUBLIC player)\n");
    write("src/hud/bar.cpp", "#include \"player/player.hpp\"\n#include <cmath>\n");
    write("src/app/CMakeLists.txt",
          "add_executable(runner main.cpp)\ntarget_link_libraries(runner PRIVATE hud cameras host_window CLI11::CLI11)\n");
    write("src/app/main.cpp",
          "#include \"host/window/window.hpp\"\n#include \"hud/bar.hpp\"\n#include \"cameras/follow.hpp\"\n"
          "#include <CLI/CLI.hpp>\n");
  }

  void write(const std::string& path, const std::string& text) {
    fs::create_directories((root_ / path).parent_path());
    std::ofstream(root_ / path, std::ios::app) << text;
  }

  const test::TempFolder temp_;
  const fs::path& root_ = temp_.path();
};

TEST_F(LayersFixture, ATreeThatKeepsTheRulesPasses) {
  EXPECT_EQ(joined(LayerCheck(root_, kLayers).run()), "");
}

struct Plant {
  const char* name;
  const char* file;
  const char* text;
  const char* problems;  // every line the check prints, in order
};

const Plant kPlants[] = {
    {"game includes a host", "src/player/player.hpp", "#include \"host/window/window.hpp\"\n",
     "src/player/player.hpp:3: player code includes host/window/window.hpp (host/window), which is not below it"},
    {"game includes a third-party header", "src/hud/bar.cpp", "#include <SDL.h>\n",
     "src/hud/bar.cpp:3: hud code includes the third-party header <SDL.h>"},
    {"the stage includes the player above it", "src/stage/manager.hpp", "#include \"player/player.hpp\"\n",
     "src/stage/manager.hpp:3: stage code includes player/player.hpp (player), which is not below it"},
    {"game includes a folder beside it", "src/hud/bar.cpp", "#include \"cameras/follow.hpp\"\n",
     "src/hud/bar.cpp:3: hud code includes cameras/follow.hpp (cameras), which is not below it"},
    {"engine includes game code", "src/engine/object.cpp", "#include \"player/player.hpp\"\n",
     "src/engine/object.cpp:3: engine code includes player/player.hpp (player), which is not below it"},
    {"engine includes a host", "src/engine/object.hpp", "#include \"host/window/window.hpp\"\n",
     "src/engine/object.hpp:5: engine code includes host/window/window.hpp (host/window), which is not below it"},
    {"engine includes the app", "src/engine/object.hpp", "#include \"app/main.hpp\"\n",
     "src/engine/object.hpp:5: engine code includes app/main.hpp (app), which is not below it"},
    {"a host includes game code", "src/host/window/window.cpp", "#include \"hud/bar.hpp\"\n",
     "src/host/window/window.cpp:3: host/window code includes hud/bar.hpp (hud), which is not below it"},
    {"an include that is nowhere", "src/hud/bar.cpp", "#include \"bar_parts.hpp\"\n",
     "src/hud/bar.cpp:3: includes \"bar_parts.hpp\", which is neither under src/ nor beside it"},
    {"an include of a folder the table does not name", "src/hud/bar.cpp", "#include \"host/other/thing.hpp\"\n",
     "src/hud/bar.cpp:3: includes \"host/other/thing.hpp\", which is in no folder of the layer table"},
    {"a folder the table does not name", "src/misc/thing.cpp", "#include \"engine/object.hpp\"\n",
     "src/misc/: a folder the layer table does not name"},
    {"game links a host", "src/player/CMakeLists.txt", "target_link_libraries(player PUBLIC host_window)\n",
     "src/player/CMakeLists.txt: player (player) links host_window (host/window), which is not below it"},
    {"game links a third-party library", "src/hud/CMakeLists.txt",
     "target_link_libraries(hud\n  PRIVATE\n    SDL2::SDL2)  # over several lines\n",
     "src/hud/CMakeLists.txt: hud (hud) links the third-party library SDL2::SDL2"},
    {"engine links game code", "src/engine/CMakeLists.txt", "target_link_libraries(engine PUBLIC player)\n",
     "src/engine/CMakeLists.txt: engine (engine) links player (player), which is not below it"},
    {"engine links a host", "src/engine/CMakeLists.txt", "target_link_libraries(engine PRIVATE host_window)\n",
     "link cycle: engine -> host_window -> engine\n"
     "src/engine/CMakeLists.txt: engine (engine) links host_window (host/window), which is not below it"},
    {"engine links the app", "src/engine/CMakeLists.txt", "target_link_libraries(engine PRIVATE runner)\n",
     "link cycle: engine -> runner -> host_window -> engine\n"
     "src/engine/CMakeLists.txt: engine (engine) links runner (app), which is not below it"},
    {"engine links a third-party library", "src/engine/CMakeLists.txt",
     "target_link_libraries(engine PRIVATE ${BULLET_LIBRARIES})\n",
     "src/engine/CMakeLists.txt: engine (engine) links the third-party library ${BULLET_LIBRARIES}"},
    {"the stage and the player link each other", "src/stage/CMakeLists.txt",
     "target_link_libraries(stage PUBLIC player)\n",
     "link cycle: player -> stage -> player\n"
     "src/stage/CMakeLists.txt: stage (stage) links player (player), which is not below it"},
    {"a host links game code", "src/host/window/CMakeLists.txt", "target_link_libraries(host_window PUBLIC hud)\n",
     "src/host/window/CMakeLists.txt: host_window (host/window) links hud (hud), which is not below it"},
};

TEST_F(LayersFixture, EachPlantedForbiddenPairIsNamed) {
  for (const Plant& plant : kPlants) {
    SetUp();
    write(plant.file, plant.text);
    EXPECT_EQ(joined(LayerCheck(root_, kLayers).run()), std::string(plant.problems) + "\n") << plant.name;
  }
}

}  // namespace
}  // namespace runner
