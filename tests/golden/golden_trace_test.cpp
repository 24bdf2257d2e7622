// Recorded traces: the shipped goal and fall runs and a 10,000-piece course with its runner
// moving, traced with every described field, position, active flag and offered value of their
// objects, compared with the traces recorded in tests/golden/ frame by frame. Work that is only
// meant to make the engine faster must leave them as they are.
//
// A golden file holds one line per frame: the 64-bit FNV-1a hash of that frame's trace line
// (the bytes `runner sim` would write), so that a long run stays a small file. To record them
// again from the current build (after a change meant to alter behaviour):
//
//     scripts/update-goldens
//
// On a mismatch the test names the first frame that differs and writes the current trace to
// golden/<case>.trace in the build folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/component.hpp"
#include "engine/object.hpp"
#include "engine/reflect.hpp"
#include "host/core/host.hpp"
#include "host/core/trace.hpp"

#include "support/case_name.hpp"
#include "support/course_scene.hpp"
#include "support/game.hpp"

namespace runner::test {
namespace {

namespace fs = std::filesystem;

const fs::path kGoldenFolder = RUNNER_SOURCE_DIR "/tests/golden";
const fs::path kInputs = RUNNER_SOURCE_DIR "/assets/inputs";

// Values a component offers beyond its described fields; those it does offer are watched.
const char* const kOfferedKeys[] = {"material.color", "material._Cutoff", "state",   "fillFraction",
                                    "playing",        "emitting",         "stopped", "liveCount"};

// Every object the filter keeps, as the scene has it once loaded: its position, local position,
// local scale and active flag, every described field of every component but those that change
// only what is drawn (a renderer's model), and every value above that the component offers.
std::vector<WatchPath> watchEverything(const Engine& engine, const std::function<bool(const SceneObject&)>& keep) {
  std::vector<std::string> texts;
  for (const auto& o : engine.objects()) {
    if (o->id().empty() || !keep(*o)) continue;
    for (const char* key : {"position", "localPosition", "localScale", "active"}) texts.push_back(o->id() + "." + key);
    for (const auto& c : o->components()) {
      const std::string prefix = o->id() + "." + c->type().name + ".";
      for (const FieldInfo& f : c->type().fields)
        if (!f.drawingOnly) texts.push_back(prefix + f.name);
      for (const char* key : kOfferedKeys) {
        std::string value;
        if (c->watchValue(key, value)) texts.push_back(prefix + key);
      }
    }
  }
  std::vector<WatchPath> watches;
  for (const std::string& text : texts) {
    auto w = WatchPath::parse(text);
    if (!w) ADD_FAILURE() << w.message();
    watches.push_back(w ? *w : WatchPath{});
  }
  return watches;
}

std::uint64_t fnv1a(const std::string& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

std::string hex(std::uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

struct GoldenCase {
  const char* name;
  std::function<Result<void>(HostCore&)> load;
  std::function<bool(const SceneObject&)> watched;
  std::int64_t frames;
  const TypeRegistry& (*types)();
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

// The trace of a case from the current build, one frame per line (newline included).
std::vector<std::string> traceOf(const GoldenCase& c) {
  HostCore host(c.types(), shippedAssets());
  std::ostringstream out;
  std::unique_ptr<TraceWriter> trace;
  // The watches are chosen from the loaded scene, so the writer is attached just after the
  // load: the trace starts with the first frame.
  if (const Result<void> loaded = c.load(host); !loaded) {
    std::string all;
    for (const auto& e : loaded.errors()) all += e + "\n";
    ADD_FAILURE() << all;
    return {};
  }
  trace = std::make_unique<TraceWriter>(host.engine(), out, watchEverything(host.engine(), c.watched));
  for (std::int64_t i = 0; i < c.frames; ++i) {
    host.runFrame();
    trace->endFrame();
  }
  trace.reset();
  std::vector<std::string> lines;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
  return lines;
}

bool updating() {
  const char* v = std::getenv("RUNNER_UPDATE_GOLDENS");
  return v != nullptr && std::string(v) == "1";
}

class GoldenTrace : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenTrace, IsTheRecordedOne) {
  const GoldenCase& c = GetParam();
  const std::vector<std::string> lines = traceOf(c);
  ASSERT_EQ(static_cast<std::int64_t>(lines.size()), c.frames);
  const fs::path file = kGoldenFolder / (std::string(c.name) + ".golden");
  if (updating()) {
    std::ofstream out(file, std::ios::binary);
    out << "# " << c.name << ": the FNV-1a hash of each frame's trace line. Record again: scripts/update-goldens\n";
    for (const std::string& line : lines) out << hex(fnv1a(line)) << '\n';
    ASSERT_TRUE(out.good()) << "cannot write " << file;
    return;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << "no golden trace " << file << " (record it: scripts/update-goldens)";
  std::vector<std::string> golden;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') golden.push_back(line);
  ASSERT_EQ(golden.size(), lines.size()) << file;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (hex(fnv1a(lines[i])) == golden[i]) continue;
    const fs::path dump = fs::path(RUNNER_BINARY_DIR) / "golden" / (std::string(c.name) + ".trace");
    fs::create_directories(dump.parent_path());
    std::ofstream(dump, std::ios::binary) << [&] {
      std::string all;
      for (const std::string& l : lines) all += l;
      return all;
    }();
    FAIL() << c.name << ": frame " << (i + 1) << " differs from the recorded trace (current trace in " << dump
           << "):\n"
           << lines[i].substr(0, 2000);
  }
}

const TypeRegistry& gameTypesRef() { return gameTypes(); }
const TypeRegistry& courseTypes() { return course::types(); }

Result<void> loadWithInput(HostCore& host, const char* input) {
  auto script = InputScript::load((kInputs / input).string());
  if (!script) return script.failure();
  host.script() = std::move(*script);
  return host.loadScene("Proposal3");
}

// The course's first 60 pieces are watched: the runner crosses about 50 of them in 600 frames.
bool courseWatched(const SceneObject& o) {
  const std::string& id = o.id();
  if (id.size() < 2 || id[0] != 'p' || id[1] < '0' || id[1] > '9') return true;
  return std::stoi(id.substr(1)) < 60;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, GoldenTrace,
    ::testing::Values(
        GoldenCase{"goal_run",
                   [](HostCore& h) { return loadWithInput(h, "goal_run.txt"); },
                   [](const SceneObject&) { return true; }, 680, gameTypesRef},
        GoldenCase{"fall_run",
                   [](HostCore& h) { return loadWithInput(h, "fall_run.txt"); },
                   [](const SceneObject&) { return true; }, 420, gameTypesRef},
        GoldenCase{"course_10000",
                   [](HostCore& h) {
                     return h.loadSceneText(course::courseScene(10000, course::Layout::Bundle), "course.json");
                   },
                   courseWatched, 600, courseTypes}),
    CaseName());

}  // namespace
}  // namespace runner::test
