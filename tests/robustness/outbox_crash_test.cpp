// The attribution outbox and crashes: a write cut short at any point, or a writer killed outright,
// leaves the outbox as it was or as it was to become, never torn and never losing an event; a
// corrupt outbox file is reported once and replaced by the next start's write.
#include <gtest/gtest.h>

#include "support/killed_writer.hpp"
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/game_types.hpp"
#include "backends/attribution/key_digest.hpp"
#include "backends/attribution/outbox.hpp"
#include "backends/attribution/outbox_attribution.hpp"
#include "engine/log.hpp"
#include "engine/store/atomic_file.hpp"
#include "engine/store/key_value_store.hpp"
#include "engine/time.hpp"
#include "host/core/host.hpp"
#include "support/case_name.hpp"
#include "support/faulty_file_operations.hpp"
#include "support/temp_folder.hpp"

namespace runner::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKey = "k3y-for-crash-tests";
constexpr const char* kOriginalId = "0123456789abcdef0123456789abcdef";

class OutboxCrashTest : public ::testing::Test {
 protected:
  void SetUp() override { log_.addSink(&lines_); }
  fs::path outboxFile() const { return folder_ / OutboxAttributionService::kOutboxFileName; }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string warnings() const {
    std::string all;
    for (const LogLine& l : lines_.lines) all += l.text + "\n";
    return all;
  }

  const TempFolder temp_;
  const fs::path& folder_ = temp_.path();
  Time clock_;
  Log log_;
  MemoryLogSink lines_;
};

std::string fileText(const fs::path& file) {
  auto text = readWholeFile(file);
  EXPECT_TRUE(text) << text.message();
  return text ? *text : std::string();
}

// A crash at step `crashAt`: every call from there on fails and does nothing, as if the process
// had died just before it. 16 bytes a write at most, so that a write is many steps.
constexpr std::size_t kCrashWriteLimit = 16;

std::vector<std::uint64_t> sequencesOf(std::span<const AttributionEvent> events) {
  std::vector<std::uint64_t> out;
  for (const AttributionEvent& e : events) out.push_back(e.sequence);
  return out;
}

// The outbox goes from two events to three, the way the service writes it, and the write dies at
// each of its steps in turn. Each time the next start reads a whole outbox, old or new, without
// a word, and goes on numbering from there.
TEST_F(OutboxCrashTest, CrashAtAnyStepOfAWriteLeavesTheOldOrTheNewOutbox) {
  {
    OutboxAttributionService service(folder_, clock_, log_);
    service.client(kKey)->setStore(AppStore::GooglePlay);
    service.client(kKey)->connect();
    clock_.timeAsDouble = 1.25;
    service.client(kKey)->connect();
  }
  const std::string oldText = fileText(outboxFile());
  auto next = Outbox::parse(oldText);
  ASSERT_TRUE(next) << next.message();
  next->record(keyDigest(kKey), "GooglePlay", 2.5);
  const std::string newText = next->serialize();

  FaultyFileOperations counting(kNeverFail, FaultyFileOperations::Mode::crash, kCrashWriteLimit);
  ASSERT_TRUE(writeFileAtomically(outboxFile(), newText, counting));
  const int stepCount = counting.steps();
  ASSERT_GT(counting.renameStep(), 10) << "the write should take many steps before its rename";

  for (int step = 1; step <= stepCount; ++step) {
    SCOPED_TRACE("crash at step " + std::to_string(step));
    ASSERT_TRUE(writeFileAtomically(outboxFile(), oldText));  // also clears the last crash's temporary
    FaultyFileOperations crashing(step, FaultyFileOperations::Mode::crash, kCrashWriteLimit);
    ASSERT_FALSE(writeFileAtomically(outboxFile(), newText, crashing));
    const bool renamed = step > counting.renameStep();
    EXPECT_EQ(fileText(outboxFile()), renamed ? newText : oldText);

    lines_.lines.clear();
    OutboxAttributionService restarted(folder_, clock_, log_);
    const std::vector<std::uint64_t> expected = renamed ? std::vector<std::uint64_t>{1, 2, 3}
                                                        : std::vector<std::uint64_t>{1, 2};
    EXPECT_EQ(sequencesOf(restarted.pending()), expected);
    restarted.client(kKey)->connect();
    ASSERT_FALSE(restarted.pending().empty());
    EXPECT_EQ(restarted.pending().back().sequence, renamed ? 4u : 3u);
    EXPECT_EQ(restarted.pending().back().kind, AttributionEventKind::Session);
    EXPECT_EQ(lines_.lines.size(), 0u) << warnings();
    // That write took away whatever temporary the crash left.
    EXPECT_EQ(entries(), std::vector<std::string>{OutboxAttributionService::kOutboxFileName});
  }
}

// Empty if `file` holds an outbox of events 1 … n recorded one by one for one key (the first an
// install, the rest sessions, none lost or torn), else what is wrong.
std::string wholeOutboxProblem(const fs::path& file, std::uint64_t* events = nullptr) {
  auto text = readWholeFile(file);
  if (!text) return text.message();
  auto parsed = Outbox::parse(*text);
  if (!parsed) return parsed.message();
  const Outbox& outbox = *parsed;
  if (outbox.nextSequence != outbox.pending.size() + 1) return "next sequence does not follow the events";
  for (std::size_t i = 0; i < outbox.pending.size(); ++i) {
    const AttributionEvent& e = outbox.pending[i];
    if (e.sequence != i + 1) return "event " + std::to_string(i + 1) + " missing";
    if ((e.kind == AttributionEventKind::Install) != (i == 0)) return "event " + std::to_string(i + 1) + " of the wrong kind";
  }
  if (events != nullptr) *events = outbox.pending.size();
  return {};
}

// A process that records connection after connection is killed in the middle of it; readers in
// the meantime, and the next start, find every recorded event up to some point and nothing torn.
TEST_F(OutboxCrashTest, ServiceKilledWhileWritingLosesNothingItHadWritten) {
  {
    OutboxAttributionService service(folder_, clock_, log_);
    service.client(kKey)->connect();
  }
  const pid_t writer = ::fork();
  ASSERT_NE(writer, -1) << std::strerror(errno);
  if (writer == 0) {
    // The child only writes, and is killed long before it could finish on its own.
    Time clock;
    Log log;
    OutboxAttributionService service(folder_, clock, log);
    AttributionClient* client = service.client(kKey);
    for (int i = 0; i < 1000000; ++i) {
      clock.timeAsDouble = i * 0.5;
      client->connect();
    }
    ::_exit(0);
  }
  const std::vector<std::string> problems =
      runner::test::watchThenKill(writer, [&] { return wholeOutboxProblem(outboxFile()); });
  EXPECT_EQ(problems, std::vector<std::string>{});

  std::uint64_t events = 0;
  EXPECT_EQ(wholeOutboxProblem(outboxFile(), &events), "");
  EXPECT_GT(events, 1u) << "the writer should have recorded something before it was killed";
  OutboxAttributionService restarted(folder_, clock_, log_);
  EXPECT_EQ(restarted.pending().size(), events);
  restarted.client(kKey)->connect();
  EXPECT_EQ(restarted.pending().back().sequence, events + 1);
  EXPECT_EQ(lines_.lines.size(), 0u) << warnings();
  EXPECT_EQ(entries(), std::vector<std::string>{OutboxAttributionService::kOutboxFileName});
}

struct CorruptOutbox {
  const char* name;
  std::string bytes;
  std::vector<std::uint64_t> kept;  // sequences of the events that survive the damage
  std::uint64_t next;               // the sequence of the next event recorded
  bool newId = false;               // the numbering is lost: the next event comes under a new outbox id
};

class CorruptOutboxTest : public OutboxCrashTest, public ::testing::WithParamInterface<CorruptOutbox> {};

// The app starts (start-up scene, which connects) on a damaged outbox: one warning naming the
// file, the whole records kept, the damaged file kept aside, and this start's install numbered
// after every sequence the file ever held; the start after that finds nothing to say.
TEST_P(CorruptOutboxTest, IsReportedOnceAndKeepsItsWholeRecords) {
  ASSERT_TRUE(writeFileAtomically(outboxFile(), GetParam().bytes));
  TypeRegistry types;
  registerAllTypes(types);
  HostOptions options;
  options.assets = RUNNER_SOURCE_DIR "/assets";
  options.dataFolder = folder_;
  auto start = [&] {
    HostCore host(types, options);
    auto loaded = host.loadScene("Startup");
    EXPECT_TRUE(loaded) << loaded.message();
    host.run(2);
    EXPECT_EQ(host.engine().activeSceneName(), "Proposal3");
    std::vector<std::string> problems;
    for (const LogLine& l : host.logLines().lines)
      if (l.level != LogLevel::Info) problems.push_back(l.text);
    return problems;
  };
  auto sequences = [&] {
    auto outbox = Outbox::parse(fileText(outboxFile()));
    EXPECT_TRUE(outbox) << outbox.message();
    return outbox ? sequencesOf(outbox->pending) : std::vector<std::uint64_t>{};
  };

  const std::vector<std::string> first = start();
  std::string all;
  for (const std::string& line : first) all += line + "\n";
  ASSERT_EQ(first.size(), 1u) << all;
  EXPECT_NE(first[0].find(outboxFile().string() + " is damaged"), std::string::npos) << first[0];
  EXPECT_EQ(fileText(outboxFile().string() + ".corrupt"), GetParam().bytes);
  std::vector<std::uint64_t> expected = GetParam().kept;
  const std::uint64_t next = GetParam().next;
  expected.push_back(next);
  EXPECT_EQ(sequences(), expected);
  // An event is named by the outbox's id and its sequence: a sequence that starts again under
  // the old id would name a new event as one the endpoint already has.
  const std::string firstId = kOriginalId;
  auto after = Outbox::parse(fileText(outboxFile()));
  ASSERT_TRUE(after) << after.message();
  if (GetParam().newId) {
    EXPECT_NE(after->id, firstId);
  } else if (GetParam().bytes.find(firstId) != std::string::npos && !GetParam().kept.empty()) {
    EXPECT_EQ(after->id, firstId);
  }

  const std::vector<std::string> second = start();
  EXPECT_EQ(second, std::vector<std::string>{});
  expected.push_back(next + 1);
  EXPECT_EQ(sequences(), expected);
}

std::vector<CorruptOutbox> corruptOutboxes() {
  Outbox valid;
  valid.id = kOriginalId;
  valid.record(keyDigest(kKey), "GooglePlay", 0.5);
  valid.record(keyDigest(kKey), "GooglePlay", 9.0);
  const std::string text = valid.serialize();
  std::string flipped = text;
  flipped[flipped.find("session")] = 'S';
  // Ten events, for the cuts and newlines of the review: the file's own bookkeeping (its next
  // sequence, first and last) shows what a cut took.
  Outbox ten = valid;
  for (int i = 3; i <= 10; ++i) ten.record(keyDigest(kKey), "GooglePlay", i);
  const std::string tenText = ten.serialize();
  std::size_t third = tenText.find("event 3 ");
  const std::string cut = tenText.substr(0, third);  // at a record boundary, after event 2
  std::string joined = tenText, changed = tenText;
  joined.erase(third - 1, 1);    // event 2's newline lost: events 2 and 3 run together
  changed[third - 1] = 'x';      // or changed into another byte
  const std::size_t opening = tenText.find("next ");
  const std::string inTheOpening = tenText.substr(0, opening + 8);  // the id whole, the numbering cut
  return {
      // Two events were recorded: where any record of them survives, the next is the third,
      // even when the second event itself is lost.
      {"Empty", "", {}, 1},
      {"TornMidLine", text.substr(0, text.size() - 7), {1, 2}, 3},
      {"TornAfterTheHeader", text.substr(0, text.find('\n') + 1), {}, 1},
      {"ByteChanged", flipped, {1}, 3},
      {"Binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18), {}, 1},
      {"AnotherFile", "runner key-value store 1\ni best 3\n", {}, 1},
      {"TwiceOver", text + text, {1, 2}, 3},
      {"CutAtARecordBoundary", cut, {1, 2}, 11},
      {"NewlineLost", joined, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 11},
      {"NewlineChanged", changed, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 11},
      {"CutInTheOpeningNext", inTheOpening, {}, 1, true},
  };
}

INSTANTIATE_TEST_SUITE_P(Outboxes, CorruptOutboxTest, ::testing::ValuesIn(corruptOutboxes()),
                         CaseName());

// Each damage keeps its own copy: a second damaged outbox (or store) goes aside under the next
// number, and the first copy stays as it was.
TEST_F(OutboxCrashTest, EveryDamagedCopyIsKeptUnderANumberOfItsOwn) {
  const std::string damages[] = {"first damage\n", "second damage\n", "third damage\n"};
  for (const std::string& bytes : damages) {
    ASSERT_TRUE(writeFileAtomically(outboxFile(), bytes));
    OutboxAttributionService service(folder_, clock_, log_);
  }
  EXPECT_EQ(fileText(outboxFile().string() + ".corrupt"), damages[0]);
  EXPECT_EQ(fileText(outboxFile().string() + ".corrupt.2"), damages[1]);
  EXPECT_EQ(fileText(outboxFile().string() + ".corrupt.3"), damages[2]);
  EXPECT_NE(warnings().find("kept aside as " + outboxFile().string() + ".corrupt.3"), std::string::npos) << warnings();

  const fs::path store = folder_ / "store.txt";
  for (const std::string& bytes : damages) {
    ASSERT_TRUE(writeFileAtomically(store, bytes));
    KeyValueStore kept;
    EXPECT_FALSE(kept.open(store));
  }
  EXPECT_EQ(fileText(store.string() + ".corrupt"), damages[0]);
  EXPECT_EQ(fileText(store.string() + ".corrupt.3"), damages[2]);
}

}  // namespace
}  // namespace runner::test
