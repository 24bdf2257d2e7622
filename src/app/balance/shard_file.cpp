/*
 * Writes one machine's part of a plan's runs as checksummed text, and joins a complete set of such
 * files into one BalanceResults. shardFileText and readShard are the two halves of the format, as
 * planJson and PlanReader are for its plan line, so a change to one side needs the same change to
 * the other. mergeShards reads each file, compares it with the first one, checks that the set is
 * complete, and only then parses the plan, sizes the run table from it and fills in the runs. A
 * failed step ends the merge with a message, and no partial results are returned.
 */
#include "app/balance/shard_file.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <map>
#include <variant>

#include "app/balance/build_identity.hpp"
#include "app/balance/content_hash.hpp"
#include "engine/data/json.hpp"
#include "engine/reflect.hpp"
#include "engine/store/atomic_file.hpp"

namespace runner {

namespace {

using data::Node;
using data::NodeKind;

constexpr std::string_view kHeader = "runner balance shard 1";
// The header without its format number, which lets readShard tell a shard file of another format
// from a file that is no shard at all.
constexpr std::string_view kHeaderStem = "runner balance shard ";
/// A shard file holds at most every run of the largest plan, about 70 bytes each.
constexpr std::size_t kMostFileBytes = std::size_t{1} << 30;

// Padded with zeros to 16 digits, a width the readers insist on: 255 becomes 00000000000000ff.
std::string hex64(std::uint64_t v) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// The float's bits as 8 padded hex digits, so 1.0 becomes 3f800000 and no rounding through decimal
// text takes place.
std::string hex32(float v) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "%08x", std::bit_cast<std::uint32_t>(v));
  return buf;
}

// The same bits as a decimal whole number, which can stand in JSON unquoted: 1.0 becomes
// 1065353216. PlanReader::bits reads it back.
std::string floatBits(float v) { return std::to_string(std::bit_cast<std::uint32_t>(v)); }

void appendStrings(std::string& out, const std::vector<std::string>& items) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    appendJsonString(out, items[i]);
  }
  out += ']';
}

/// The plan, the scene's own values and the stages: everything of the report but the runs.
std::string planJson(const BalanceResults& r) {
  // This text is hashed, and shards are matched by that hash, so equal plans must give equal
  // bytes: the order of members and the spacing matter. The seed is left out because it has a line
  // of its own in the file.
  const BalancePlan& plan = r.plan;
  std::string j = "{\"scene\": ";
  appendJsonString(j, plan.scene);
  j += ", \"sceneHash\": \"" + hex64(r.sceneHash) + "\", \"runs\": " + std::to_string(plan.runs);
  j += ", \"frameTime\": " + floatBits(plan.frameTime);
  // The 64-bit patterns go out as quoted hex, because whole() reads into a signed 64-bit integer,
  // which cannot hold them all.
  j += ", \"maxSeconds\": \"" + hex64(std::bit_cast<std::uint64_t>(plan.maxSeconds)) + "\"";
  j += ", \"targetShare\": \"" + hex64(std::bit_cast<std::uint64_t>(plan.targetShare)) + "\"";
  j += ", \"sceneDifficulty\": " + floatBits(r.sceneDifficulty) + ", \"difficulties\": [";
  for (std::size_t d = 0; d < plan.difficulties.size(); ++d) j += (d > 0 ? ", " : "") + floatBits(plan.difficulties[d]);
  j += "], \"skills\": ";
  std::vector<std::string> skills;
  // A skill is a pointer, which means nothing in another process, so its name is written and
  // findSkillLevel looks it up on reading.
  for (const SkillLevel* s : plan.skills) skills.emplace_back(s->name);
  appendStrings(j, skills);
  j += ", \"sweep\": [";
  for (std::size_t f = 0; f < plan.sweep.fields.size(); ++f) {
    const SweptField& field = plan.sweep.fields[f];
    j += f > 0 ? ", [" : "[";
    // A swept field is an array of three items: five strings, the scene index and the list of
    // values. readField relies on this order.
    appendStrings(j, {field.typed, field.object, field.component, field.field, field.sceneValue});
    j += ", " + std::to_string(field.sceneIndex) + ", ";
    appendStrings(j, field.values);
    j += "]";
  }
  j += "], \"stages\": [";
  for (std::size_t t = 0; t < r.stages.size(); ++t) {
    const BalanceStage& s = r.stages[t];
    j += (t > 0 ? ", [" : "[") + std::to_string(s.difficultyIndex) + ", " + std::to_string(s.point) + ", " +
         floatBits(s.difficulty) + ", " + floatBits(s.health) + ", " + floatBits(s.damage) + ", " +
         floatBits(s.courseLength) + "]";
  }
  return j + "]}";
}

/// Reads plan JSON back; false when it is not what planJson writes.
class PlanReader {
 public:
  // Only a reference to the tree is kept, so the tree must outlive the reader.
  explicit PlanReader(const Node& root) : root_(root) {}

  // Expects results with empty lists, since it appends to them. When it returns false they may be
  // partly filled and must be dropped, as mergeShards does.
  bool read(BalanceResults& r) {
    BalancePlan& plan = r.plan;
    std::uint32_t frameTime = 0, sceneDifficulty = 0;
    std::uint64_t maxSeconds = 0, targetShare = 0;
    std::int64_t runs = 0;
    const Node* difficulties = member("difficulties", NodeKind::Array);
    const Node* skills = member("skills", NodeKind::Array);
    const Node* sweep = member("sweep", NodeKind::Array);
    const Node* stages = member("stages", NodeKind::Array);
    if (!text("scene", plan.scene) || !hex("sceneHash", r.sceneHash) || !whole(root_.find("runs"), 1, kMostRuns, runs) ||
        !bits(root_.find("frameTime"), frameTime) || !hex("maxSeconds", maxSeconds) || !hex("targetShare", targetShare) ||
        !bits(root_.find("sceneDifficulty"), sceneDifficulty) || difficulties == nullptr || skills == nullptr ||
        sweep == nullptr || stages == nullptr)
      return false;
    plan.runs = static_cast<int>(runs);
    plan.frameTime = std::bit_cast<float>(frameTime);
    plan.maxSeconds = std::bit_cast<double>(maxSeconds);
    plan.targetShare = std::bit_cast<double>(targetShare);
    r.sceneDifficulty = std::bit_cast<float>(sceneDifficulty);
    for (const Node& d : difficulties->items) {
      std::uint32_t v = 0;
      if (!bits(&d, v)) return false;
      plan.difficulties.push_back(std::bit_cast<float>(v));
    }
    for (const Node& s : skills->items) {
      const SkillLevel* level = s.kind == NodeKind::String ? findSkillLevel(s.text) : nullptr;
      if (level == nullptr) return false;
      plan.skills.push_back(level);
    }
    for (const Node& f : sweep->items)
      if (!readField(f, plan.sweep.fields.emplace_back())) return false;
    if (plan.difficulties.empty() || plan.skills.empty() || plan.difficulties.size() > kMostStages) return false;
    // The limits are checked in floating point before the whole-number products are formed, here
    // and in mergeShards, so that a plan with huge counts is refused before anything is sized by
    // them.
    const double stageCount = plan.sweep.pointCount() * static_cast<double>(plan.difficulties.size());
    if (stageCount > static_cast<double>(kMostStages) ||
        stageCount * static_cast<double>(plan.skills.size()) * static_cast<double>(runs) > static_cast<double>(kMostRunsInAll))
      return false;
    const std::size_t points = plan.sweep.points();
    if (stages->items.size() != points * plan.difficulties.size()) return false;
    // Stages lie difficulty by difficulty, with the sweep points of one difficulty side by side,
    // and each must stand at the position its indices give. With 3 points, difficulty 1 and point
    // 2 belong at 1 * 3 + 2 = 5.
    for (std::size_t t = 0; t < stages->items.size(); ++t)
      if (!readStage(stages->items[t], r.stages.emplace_back()) || r.stages[t].difficultyIndex * points + r.stages[t].point != t)
        return false;
    return true;
  }

 private:
  // Null for a missing member and for one of another kind alike, so callers need a single test.
  const Node* member(const char* key, NodeKind kind) const {
    const Node* n = root_.find(key);
    return n != nullptr && n->kind == kind ? n : nullptr;
  }
  bool text(const char* key, std::string& out) const {
    const Node* n = member(key, NodeKind::String);
    if (n != nullptr) out = n->text;
    return n != nullptr;
  }
  // Takes exactly 16 digits, as hex64 writes them; from_chars must use up all of them, so a stray
  // character fails the read.
  bool hex(const char* key, std::uint64_t& out) const {
    std::string t;
    if (!text(key, t) || t.size() != 16) return false;
    const auto [at, error] = std::from_chars(t.data(), t.data() + t.size(), out, 16);
    return error == std::errc() && at == t.data() + t.size();
  }
  // Accepts null and answers false, so the result of find can go straight in. Both bounds are
  // inclusive, and `out` is left alone on failure.
  static bool whole(const Node* n, std::int64_t min, std::int64_t max, std::int64_t& out) {
    if (n == nullptr || n->kind != NodeKind::Number || !n->integral || n->integer < min || n->integer > max) return false;
    out = n->integer;
    return true;
  }
  static bool bits(const Node* n, std::uint32_t& out) {
    std::int64_t v = 0;
    if (!whole(n, 0, UINT32_MAX, v)) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
  }
  static bool strings(const Node& n, std::vector<std::string>& out) {
    if (n.kind != NodeKind::Array) return false;
    for (const Node& item : n.items) {
      if (item.kind != NodeKind::String) return false;
      out.push_back(item.text);
    }
    return true;
  }
  static bool readField(const Node& n, SweptField& f) {
    std::vector<std::string> names;
    std::int64_t sceneIndex = 0;
    // The values are read before the index, because their number sets its upper bound: with 4
    // values it may run from -1 to 3.
    if (n.kind != NodeKind::Array || n.items.size() != 3 || !strings(n.items[0], names) || names.size() != 5 ||
        !strings(n.items[2], f.values) || f.values.empty() || f.values.size() > kMostSweptValues ||
        !whole(&n.items[1], -1, static_cast<std::int64_t>(f.values.size()) - 1, sceneIndex))
      return false;
    f.typed = names[0];
    f.object = names[1];
    f.component = names[2];
    f.field = names[3];
    f.sceneValue = names[4];
    f.sceneIndex = static_cast<int>(sceneIndex);
    return true;
  }
  static bool readStage(const Node& n, BalanceStage& s) {
    std::int64_t d = 0, p = 0;
    std::uint32_t v[4] = {};
    if (n.kind != NodeKind::Array || n.items.size() != 6 || !whole(&n.items[0], 0, INT32_MAX, d) ||
        !whole(&n.items[1], 0, INT32_MAX, p))
      return false;
    for (std::size_t i = 0; i < 4; ++i)
      if (!bits(&n.items[i + 2], v[i])) return false;
    s.difficultyIndex = static_cast<std::size_t>(d);
    s.point = static_cast<std::size_t>(p);
    s.difficulty = std::bit_cast<float>(v[0]);
    s.health = std::bit_cast<float>(v[1]);
    s.damage = std::bit_cast<float>(v[2]);
    s.courseLength = std::bit_cast<float>(v[3]);
    return true;
  }

  const Node& root_;
};

/// One shard file as read.
struct Shard {
  std::string file;
  std::string build;
  std::uint64_t seed = 0;
  BalanceShard shard{0, 0};  // count 0 until its line is read
  std::string planHash;
  std::string planData;
  std::vector<std::string> failures;
  // Each run is paired with its index in the run list of the whole plan, not with its place in
  // this file.
  std::vector<std::pair<std::size_t, BalanceRun>> runs;
};

/// The words of a line, split at single spaces.
std::vector<std::string_view> words(std::string_view line) {
  // There is at least one word, even for an empty line, so w[0] can be read without a check. Two
  // spaces in a row give an empty word between them, which upsets the word counts the line readers
  // test.
  std::vector<std::string_view> out;
  for (std::size_t start = 0;;) {
    const std::size_t space = line.find(' ', start);
    out.push_back(line.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
    if (space == std::string_view::npos) return out;
    start = space + 1;
  }
}

// The whole text must be the number: 12x, an empty text, a leading space and a value too large for
// T all fail.
template <class T>
bool number(std::string_view text, T& out, int base = 10) {
  const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return error == std::errc() && at == text.data() + text.size() && !text.empty();
}

// The ten words are "run" itself, the index and the eight values in the order shardFileText writes
// them. `end` is limited to 3 before it is cast to the enum, and the floats must have their full 8
// hex digits.
bool readRun(std::span<const std::string_view> w, std::size_t& index, BalanceRun& run) {
  std::uint32_t end = 0, seconds = 0, distance = 0, health = 0;
  if (w.size() != 10 || !number(w[1], index) || !number(w[2], end) || end > 3 || w[3].size() != 8 ||
      !number(w[3], seconds, 16) || w[4].size() != 8 || !number(w[4], distance, 16) || w[5].size() != 8 ||
      !number(w[5], health, 16) || !number(w[6], run.hits) || !number(w[7], run.doubleTaps) ||
      !number(w[8], run.missedDoubleTaps) || !number(w[9], run.errors))
    return false;
  run.end = static_cast<BalanceRun::End>(end);
  run.seconds = std::bit_cast<float>(seconds);
  run.distance = std::bit_cast<float>(distance);
  run.health = std::bit_cast<float>(health);
  return true;
}

/// A JSON string as its text; false for anything else.
bool readJsonString(std::string_view json, std::string& out) {
  auto parsed = data::parse(json);
  const Node* n = std::get_if<Node>(&parsed);
  if (n == nullptr || n->kind != NodeKind::String) return false;
  out = n->text;
  return true;
}

/// "K of N", K from 1.
bool readShardNumbers(std::span<const std::string_view> w, BalanceShard& shard) {
  int k = 0, n = 0;
  if (w.size() != 4 || w[2] != "of" || !number(w[1], k) || !number(w[3], n) || n < 1 || k < 1 || k > n) return false;
  // The file counts shards from 1 and the program from 0: "shard 3 of 8" becomes index 2, count 8.
  shard = BalanceShard{k - 1, n};
  return true;
}

/// One line between the header and the checksum into `s`; false when it is not as
/// shardFileText writes it.
bool readLine(std::string_view line, Shard& s) {
  const std::vector<std::string_view> w = words(line);
  // What follows the first word and its space. The min covers a line of one word, where the start
  // would lie one past the end and substr would throw.
  const std::string_view rest = line.substr(std::min(line.size(), w[0].size() + 1));
  if (w[0] == "run") {
    // The entry is added before it is read, so a bad line leaves a half-filled one behind; that
    // does no harm, as readShard then gives up the whole Shard.
    auto& [index, run] = s.runs.emplace_back();
    return readRun(w, index, run);
  }
  if (w[0] == "failure") return readJsonString(rest, s.failures.emplace_back());
  if (w[0] == "shard") return readShardNumbers(w, s.shard);
  if (w[0] == "seed") return w.size() == 2 && number(w[1], s.seed);
  // The plan's JSON contains spaces, so plan-data takes the rest of the line as it is, while build
  // and plan must be a single word.
  std::string* text = w[0] == "plan-data" ? &s.planData : w[0] == "build" ? &s.build : w[0] == "plan" ? &s.planHash : nullptr;
  if (text == nullptr || (w[0] != "plan-data" && w.size() != 2)) return false;
  *text = rest;
  return true;
}

// Each line of the body must end in a newline, and the slice readShard passes includes the last
// one. What has to be present is checked after the loop: the count is still 0 if no shard line was
// read, and the plan must match its own hash.
bool readBody(std::string_view body, Shard& s) {
  for (std::size_t start = 0; start < body.size();) {
    const std::size_t end = body.find('\n', start);
    if (!readLine(body.substr(start, end - start), s)) return false;
    start = end + 1;
  }
  return !s.build.empty() && s.shard.count >= 1 && s.planHash.size() == 16 && hex64(contentHash(s.planData)) == s.planHash;
}

Result<Shard> readShard(const std::filesystem::path& file) {
  Result<std::string> content = readWholeFile(file, kMostFileBytes);
  if (!content) return content.failure();
  const std::string& text = *content;
  Shard s;
  s.file = file.string();
  const std::string notOne = s.file + ": not a balance shard file (runner balance --shard K/N writes them)";
  // The header is judged before the checksum, so a file of another format is reported as such and
  // not as damaged.
  if (!text.starts_with(kHeaderStem)) return fail(notOne);
  const std::size_t firstEnd = text.find('\n');
  if (firstEnd == std::string::npos) return fail(s.file + ": damaged (it ends before its checksum): play that shard again");
  if (std::string_view(text).substr(0, firstEnd) != kHeader)
    return fail(s.file + ": a shard file of another format (\"" + text.substr(0, firstEnd) + "\"); this runner reads \"" +
                std::string(kHeader) + "\"");
  // The checksum line closes the file; a file cut short or changed anywhere fails to match it.
  const std::size_t last = text.size() >= 2 ? text.rfind('\n', text.size() - 2) : std::string::npos;
  const std::string_view tail = last == std::string::npos ? std::string_view() : std::string_view(text).substr(last + 1);
  // "checksum " is 9 characters long and the closing newline is one more, hence 9 and 10. The hash
  // covers everything up to and including the newline before this line, just as shardFileText
  // computes it.
  if (!text.ends_with('\n') || !tail.starts_with("checksum ") ||
      tail.substr(9, tail.size() - 10) != hex64(contentHash(std::string_view(text).substr(0, last + 1))))
    return fail(s.file + ": damaged (its checksum does not match): play that shard again");
  if (!readBody(std::string_view(text).substr(firstEnd + 1, last - firstEnd), s))
    return fail(s.file + ": damaged (a line is not as a shard writes it): play that shard again");
  return s;
}

/// The shard files a path stands for: the file itself, or the folder's files named *.balance,
/// in name order.
Result<std::vector<std::filesystem::path>> shardFiles(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec)) {
    // A file named directly may have any extension; only the search of a folder asks for .balance.
    if (std::filesystem::is_regular_file(path, ec)) return std::vector<std::filesystem::path>{path};
    return fail(path.string() + ": no such folder or shard file");
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(path, ec))
    if (entry.path().extension() == ".balance" && entry.is_regular_file(ec)) files.push_back(entry.path());
  if (ec) return fail(path.string() + ": cannot read the folder: " + ec.message());
  if (files.empty()) return fail(path.string() + ": holds no shard files (shard-K-of-N.balance)");
  // A folder is listed in no fixed order, so sorting makes the merge order, and with it the order
  // of failure lines, repeatable. Names compare as text: shard-10-of-12 comes before
  // shard-2-of-12.
  std::sort(files.begin(), files.end());
  return files;
}

std::string shardName(const BalanceShard& s) {
  return "shard " + std::to_string(s.index + 1) + " of " + std::to_string(s.count);
}

/// The scene a shard's plan names and the hash of its file.
std::string sceneOf(const Shard& s) {
  // Used only to word the message in sameAs. The plan has matched its hash by then but has not
  // been parsed yet, so text that does not parse gives an empty result here.
  auto parsed = data::parse(s.planData);
  const Node* root = std::get_if<Node>(&parsed);
  const Node* scene = root != nullptr ? root->find("scene") : nullptr;
  const Node* hash = root != nullptr ? root->find("sceneHash") : nullptr;
  return scene != nullptr && hash != nullptr ? scene->text + " " + hash->text : "";
}

/// One line when `s` cannot be merged with `first`: another build, seed, slicing or plan.
Result<void> sameAs(const Shard& s, const Shard& first) {
  // The build is compared first, so shards of two builds are reported as that even when their
  // plans differ too.
  if (s.build != first.build)
    return fail(s.file + ": played by another build of runner than " + first.file + " (build " + s.build.substr(0, 12) +
                ", not " + first.build.substr(0, 12) + ")");
  if (s.seed != first.seed)
    return fail(s.file + ": played with seed " + std::to_string(s.seed) + ", " + first.file + " with seed " +
                std::to_string(first.seed));
  if (s.shard.count != first.shard.count)
    return fail(s.file + ": one of " + std::to_string(s.shard.count) + " shards, " + first.file + " one of " +
                std::to_string(first.shard.count));
  // Comparing hashes is enough, because readBody has matched each one with its own plan text.
  if (s.planHash != first.planHash)
    return fail(s.file + ": a shard of another plan than " + first.file +
                (sceneOf(s) != sceneOf(first) ? " (another scene, or its file changed)" : " (other options)"));
  return ok();
}

/// Each shard of the set once: one line names a shard given twice or missing.
Result<void> completeSet(const std::vector<Shard>& shards) {
  // Any shard's count will do, since sameAs has found them equal, and readShardNumbers has kept
  // each index below it.
  const int count = shards.front().shard.count;
  std::map<int, const Shard*> byIndex;
  for (const Shard& s : shards) {
    // emplace leaves an entry that is already there untouched, so on a repeat at->second is still
    // the earlier file and the message can name both.
    auto [at, added] = byIndex.emplace(s.shard.index, &s);
    if (!added) return fail(shardName(s.shard) + " is given twice: " + at->second->file + " and " + s.file);
  }
  // Stops at the first gap. With shards 1 and 3 of 4 given, it says that shard 2 of 4 is missing
  // and that the files hold shards 1, 3.
  for (int k = 0; k < count; ++k) {
    if (byIndex.count(k) != 0) continue;
    std::string held;
    for (const auto& [index, s] : byIndex) held += (held.empty() ? "" : ", ") + std::to_string(index + 1);
    return fail(shardName({k, count}) + " is missing (the files given hold shard" + (byIndex.size() > 1 ? "s " : " ") +
                held + ")");
  }
  return ok();
}

}  // namespace

std::string shardFileName(BalanceShard shard) {
  return "shard-" + std::to_string(shard.index + 1) + "-of-" + std::to_string(shard.count) + ".balance";
}

std::string shardFileText(const BalanceResults& results, BalanceShard shard) {
  // Built once, so that the hash and the plan-data line are sure to come from the same bytes.
  const std::string plan = planJson(results);
  std::string out = std::string(kHeader) + "\n";
  out += "build " + buildIdentity() + "\n";
  out += "seed " + std::to_string(results.plan.seed) + "\n";
  out += "shard " + std::to_string(shard.index + 1) + " of " + std::to_string(shard.count) + "\n";
  out += "plan " + hex64(contentHash(plan)) + "\n";
  out += "plan-data " + plan + "\n";
  for (const std::string& f : results.failures) {
    out += "failure ";
    appendJsonString(out, f);
    out += "\n";
  }
  for (std::size_t i = 0; i < results.runs.size(); ++i) {
    // Runs of other shards and runs that were not played get no line; after a merge the latter are
    // still marked as unplayed.
    if (!shard.holds(i) || results.played[i] == 0) continue;
    const BalanceRun& r = results.runs[i];
    out += "run " + std::to_string(i) + " " + std::to_string(static_cast<int>(r.end)) + " " + hex32(r.seconds) + " " +
           hex32(r.distance) + " " + hex32(r.health) + " " + std::to_string(r.hits) + " " + std::to_string(r.doubleTaps) +
           " " + std::to_string(r.missedDoubleTaps) + " " + std::to_string(r.errors) + "\n";
  }
  // The hash is taken of `out` as it stands, before the checksum line is joined on, so the line
  // does not cover itself.
  return out + "checksum " + hex64(contentHash(out)) + "\n";
}

Result<BalanceResults> mergeShards(std::span<const std::filesystem::path> paths) {
  std::vector<Shard> shards;
  for (const std::filesystem::path& path : paths) {
    auto files = shardFiles(path);
    if (!files) return files.failure();
    for (const std::filesystem::path& file : *files) {
      auto shard = readShard(file);
      if (!shard) return shard.failure();
      // Comparing with the first shard alone is enough: all that equal it equal each other.
      if (!shards.empty())
        if (auto same = sameAs(*shard, shards.front()); !same) return same.failure();
      shards.push_back(std::move(*shard));
    }
  }
  if (shards.empty()) return fail("balance merge: no shard files given");
  if (auto complete = completeSet(shards); !complete) return complete.failure();

  const Shard& first = shards.front();
  BalanceResults results;
  // Only the first shard's plan is parsed, as the others carry the same plan hash.
  auto parsed = data::parse(first.planData);
  const Node* root = std::get_if<Node>(&parsed);
  if (root == nullptr || root->kind != NodeKind::Object || !PlanReader(*root).read(results))
    return fail(first.file + ": damaged (its plan is not as a shard writes it): play that shard again");
  results.plan.seed = first.seed;
  // One slot for each run of each skill in each stage: 6 stages, 2 skills and 100 runs make 1200.
  // PlanReader has already held this product to kMostRunsInAll.
  const std::size_t count = results.stages.size() * results.plan.skills.size() * static_cast<std::size_t>(results.plan.runs);
  results.runs.assign(count, BalanceRun{});
  results.played.assign(count, 0);
  for (const Shard& s : shards) {
    for (const auto& [index, run] : s.runs) {
      // The range test must come first, as it guards the lookup in `played`. The other two refuse
      // a run that belongs to another shard and a run listed twice.
      if (index >= count || !s.shard.holds(index) || results.played[index] != 0)
        return fail(s.file + ": damaged (run " + std::to_string(index) + " is not one of its own): play that shard again");
      results.runs[index] = run;
      results.played[index] = 1;
    }
    // Each failure line gets its shard's name in front, since the merged list no longer shows
    // which file it came from.
    for (const std::string& f : s.failures) results.failures.push_back(shardName(s.shard) + ": " + f);
  }
  return results;
}

}  // namespace runner
