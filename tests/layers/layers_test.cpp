// The layers hold: every #include under src/ and every target_link_libraries of its CMake files
// is checked against what each layer may use. Static libraries would not turn a wrong include
// into a link error by themselves; this test does.
//
//   engine    the engine's own headers, the C++ and POSIX libraries, glm
//   game      (every other folder of src/ but backends/ and app/) the engine and other game folders
//   backends  the engine, other backends, any third-party library
//   app       anything
// and no libraries link each other in a loop (such folders build as one library).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

enum class Layer { Engine, Game, Backends, App, Build };

const char* layerName(Layer l) {
  switch (l) {
    case Layer::Engine: return "engine";
    case Layer::Game: return "game";
    case Layer::Backends: return "backends";
    case Layer::App: return "app";
    case Layer::Build: return "build";
  }
  return "?";
}

Layer layerOfFolder(const std::string& top) {
  if (top == "engine") return Layer::Engine;
  if (top == "backends") return Layer::Backends;
  if (top == "app") return Layer::App;
  return Layer::Game;
}

bool mayUse(Layer from, Layer to) {
  if (to == Layer::Build || from == Layer::App || from == to) return true;
  return to == Layer::Engine;  // game and backends build on the engine, and on nothing else
}

// Third-party libraries: the engine may link glm only, game code none.
bool mayLinkThirdParty(Layer from, const std::string& item) {
  if (from == Layer::Engine) return item == "glm::glm";
  return from != Layer::Game;
}

// Angle includes the engine and game code may use: the C++ library, POSIX, glm.
bool isPlainSystemHeader(const std::string& name) {
  static const std::array<const char*, 6> posix = {"unistd.h", "fcntl.h", "signal.h", "errno.h",
                                                   "time.h", "poll.h"};
  if (name.find('.') == std::string::npos && name.find('/') == std::string::npos) return true;
  if (name.starts_with("experimental/") || name.starts_with("glm/") || name.starts_with("sys/")) return true;
  return std::find(posix.begin(), posix.end(), name) != posix.end();
}

class LayerCheck {
 public:
  explicit LayerCheck(fs::path root) : root_(std::move(root)), src_(root_ / "src") {}

  std::vector<std::string> run() {
    for (const auto& entry : fs::recursive_directory_iterator(src_)) {
      const std::string ext = entry.path().extension().string();
      if (ext == ".cpp" || ext == ".hpp" || ext == ".h") checkIncludes(entry.path());
    }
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

  Layer layerOf(const fs::path& file) const {
    const fs::path rel = fs::relative(file, src_);
    if (rel.empty() || rel.begin()->string() == "..") return Layer::Build;  // cmake/
    return layerOfFolder(rel.begin()->string());
  }

  void checkIncludes(const fs::path& file) {
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    const Layer from = layerOf(file);
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string name = m[2];
      const std::string where = relative(file) + ":" + std::to_string(number) + ": ";
      if (m[1] == "<") {
        if ((from == Layer::Engine || from == Layer::Game) && !isPlainSystemHeader(name)) {
          problems_.push_back(where + layerName(from) + " code includes the third-party header <" + name + ">");
        }
        continue;
      }
      const std::string top = fs::path(name).begin()->string();
      Layer to;
      if (fs::is_directory(src_ / top)) {
        to = layerOfFolder(top);
      } else if (fs::exists(file.parent_path() / name)) {
        to = layerOf(fs::weakly_canonical(file.parent_path() / name));
      } else {
        problems_.push_back(where + "includes \"" + name + "\", which is neither under src/ nor beside it");
        continue;
      }
      if (!mayUse(from, to)) {
        problems_.push_back(where + layerName(from) + " code includes " + name + " (" + layerName(to) + ")");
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
      if (defines && !c.args.empty() && !c.args[0].starts_with("${")) targets_[c.args[0]] = layerOf(file);
    }
  }

  void checkLinks(const fs::path& file, const std::vector<Command>& cmds) {
    for (const Command& c : cmds) {
      if (c.name != "target_link_libraries" || c.args.empty() || c.args[0].starts_with("${")) continue;
      const auto target = targets_.find(c.args[0]);
      const Layer from = target != targets_.end() ? target->second : layerOf(file);
      for (std::size_t i = 1; i < c.args.size(); ++i) {
        const std::string& item = c.args[i];
        if (item == "PUBLIC" || item == "PRIVATE" || item == "INTERFACE") continue;
        const std::string where = relative(file) + ": " + c.args[0] + " (" + layerName(from) + ") links ";
        const auto to = targets_.find(item);
        if (to != targets_.end()) {
          links_[c.args[0]].insert(item);
          if (!mayUse(from, to->second)) problems_.push_back(where + item + " (" + layerName(to->second) + ")");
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

  fs::path root_;
  fs::path src_;
  std::map<std::string, Layer> targets_;
  std::map<std::string, std::set<std::string>> links_;
  std::vector<std::string> problems_;
};

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

TEST(Layers, EveryIncludeAndLinkOfTheSourceTreeIsAllowed) {
  const std::vector<std::string> problems = LayerCheck(RUNNER_SOURCE_DIR).run();
  EXPECT_TRUE(problems.empty()) << joined(problems);
}

// A small tree that keeps every rule, and plants that each break one.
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
    write("src/backends/host/CMakeLists.txt",
          "add_library(host STATIC host.cpp)\ntarget_link_libraries(host PUBLIC engine PRIVATE SDL2::SDL2 runner_options)\n");
    write("src/backends/host/host.cpp", "#include \"backends/host/host.hpp\"\n#include <SDL.h>\n");
    write("src/backends/host/host.hpp", "#pragma once\n#include \"engine/object.hpp\"\n");
    write("src/player/CMakeLists.txt", "runner_game_library(player)\n");
    write("src/player/player.hpp", "#pragma once\n#include \"engine/object.hpp\"\n");
    write("src/hud/CMakeLists.txt", "runner_game_library(hud)\ntarget_link_libraries(hud PUBLIC player)\n");
    write("src/hud/bar.cpp", "#include \"player/player.hpp\"\n#include <cmath>\n");
    write("src/app/CMakeLists.txt",
          "add_executable(runner main.cpp)\ntarget_link_libraries(runner PRIVATE hud host CLI11::CLI11)\n");
    write("src/app/main.cpp", "#include \"backends/host/host.hpp\"\n#include \"hud/bar.hpp\"\n#include <CLI/CLI.hpp>\n");
  }

  void write(const std::string& path, const std::string& text) {
    fs::create_directories((root_ / path).parent_path());
    std::ofstream(root_ / path, std::ios::app) << text;
  }

  const test::TempFolder temp_;
  const fs::path& root_ = temp_.path();
};

TEST_F(LayersFixture, ATreeThatKeepsTheRulesPasses) {
  EXPECT_EQ(joined(LayerCheck(root_).run()), "");
}

struct Plant {
  const char* name;
  const char* file;
  const char* text;
  const char* problems;  // every line the check prints, in order
};

const Plant kPlants[] = {
    {"game includes the headless host", "src/player/player.hpp", "#include \"backends/host/host.hpp\"\n",
     "src/player/player.hpp:3: game code includes backends/host/host.hpp (backends)"},
    {"game includes a third-party header", "src/hud/bar.cpp", "#include <SDL.h>\n",
     "src/hud/bar.cpp:3: game code includes the third-party header <SDL.h>"},
    {"engine includes game code", "src/engine/object.cpp", "#include \"player/player.hpp\"\n",
     "src/engine/object.cpp:3: engine code includes player/player.hpp (game)"},
    {"engine includes a backend", "src/engine/object.hpp", "#include \"backends/host/host.hpp\"\n",
     "src/engine/object.hpp:5: engine code includes backends/host/host.hpp (backends)"},
    {"engine includes the app", "src/engine/object.hpp", "#include \"app/main.hpp\"\n",
     "src/engine/object.hpp:5: engine code includes app/main.hpp (app)"},
    {"a backend includes game code", "src/backends/host/host.cpp", "#include \"hud/bar.hpp\"\n",
     "src/backends/host/host.cpp:3: backends code includes hud/bar.hpp (game)"},
    {"an include that is nowhere", "src/hud/bar.cpp", "#include \"bar_parts.hpp\"\n",
     "src/hud/bar.cpp:3: includes \"bar_parts.hpp\", which is neither under src/ nor beside it"},
    {"game links a backend", "src/player/CMakeLists.txt", "target_link_libraries(player PUBLIC host)\n",
     "src/player/CMakeLists.txt: player (game) links host (backends)"},
    {"game links a third-party library", "src/hud/CMakeLists.txt",
     "target_link_libraries(hud\n  PRIVATE\n    SDL2::SDL2)  # over several lines\n",
     "src/hud/CMakeLists.txt: hud (game) links the third-party library SDL2::SDL2"},
    {"engine links game code", "src/engine/CMakeLists.txt", "target_link_libraries(engine PUBLIC player)\n",
     "src/engine/CMakeLists.txt: engine (engine) links player (game)"},
    {"engine links a backend", "src/engine/CMakeLists.txt", "target_link_libraries(engine PRIVATE host)\n",
     "link cycle: engine -> host -> engine\n"
     "src/engine/CMakeLists.txt: engine (engine) links host (backends)"},
    {"engine links the app", "src/engine/CMakeLists.txt", "target_link_libraries(engine PRIVATE runner)\n",
     "link cycle: engine -> runner -> host -> engine\n"
     "src/engine/CMakeLists.txt: engine (engine) links runner (app)"},
    {"engine links a third-party library", "src/engine/CMakeLists.txt",
     "target_link_libraries(engine PRIVATE ${BULLET_LIBRARIES})\n",
     "src/engine/CMakeLists.txt: engine (engine) links the third-party library ${BULLET_LIBRARIES}"},
    {"game libraries that link each other", "src/player/CMakeLists.txt",
     "target_link_libraries(player PUBLIC hud)\n", "link cycle: hud -> player -> hud"},
    {"a backend links game code", "src/backends/host/CMakeLists.txt", "target_link_libraries(host PUBLIC hud)\n",
     "src/backends/host/CMakeLists.txt: host (backends) links hud (game)"},
};

TEST_F(LayersFixture, EachPlantedForbiddenPairIsNamed) {
  for (const Plant& plant : kPlants) {
    SetUp();
    write(plant.file, plant.text);
    EXPECT_EQ(joined(LayerCheck(root_).run()), std::string(plant.problems) + "\n") << plant.name;
  }
}

}  // namespace
}  // namespace runner
