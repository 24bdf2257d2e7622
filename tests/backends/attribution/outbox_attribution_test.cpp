// The outbox attribution service: one client per key, events recorded with the key's SHA-256
// only, written atomically to the data folder, and handed to a transport when there is one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/game_types.hpp"
#include "backends/attribution/key_digest.hpp"
#include "backends/attribution/outbox.hpp"
#include "backends/attribution/outbox_attribution.hpp"
#include "engine/log.hpp"
#include "engine/store/atomic_file.hpp"
#include "engine/time.hpp"
#include "support/case_name.hpp"
#include "support/scene_fixture.hpp"
#include "support/temp_folder.hpp"

namespace runner::test {
namespace {

constexpr const char* kKey = "k3y-for-tests-7Qz";
// sha256sum of the key's bytes.
constexpr const char* kKeyDigest = "0a5ac9d9cf9fb12d2e056e4572f06d53b1894dfb2d8545fc46204e0fb19c7302";

std::string fileText(const std::filesystem::path& file) {
  auto text = readWholeFile(file);
  EXPECT_TRUE(text) << text.message();
  return text ? *text : std::string();
}

TEST(KeyDigest, IsTheSha256InLowercaseHex) {
  EXPECT_EQ(keyDigest(kKey), kKeyDigest);
  EXPECT_EQ(keyDigest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

class OutboxServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { log.addSink(&lines); }
  const std::filesystem::path& testFolder() const { return folder_.path(); }
  std::filesystem::path outboxFile() const { return testFolder() / OutboxAttributionService::kOutboxFileName; }

  const TempFolder folder_;
  Time clock;
  Log log;
  MemoryLogSink lines;
};

TEST_F(OutboxServiceTest, TheSameKeyGivesTheSameClient) {
  OutboxAttributionService service(testFolder(), clock, log);
  AttributionClient* a = service.client(kKey);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(service.client(std::string(kKey)), a);
  EXPECT_NE(service.client("another-key"), a);
  EXPECT_FALSE(std::filesystem::exists(outboxFile()));  // obtaining a client records nothing
}

TEST_F(OutboxServiceTest, FirstConnectIsAnInstallAndLaterOnesSessionsAcrossRuns) {
  {
    OutboxAttributionService service(testFolder(), clock, log);
    AttributionClient* client = service.client(kKey);
    client->setStore(AppStore::GooglePlay);
    clock.timeAsDouble = 0.5;
    client->connect();
  }
  {
    OutboxAttributionService relaunched(testFolder(), clock, log);
    clock.timeAsDouble = 0.25;
    relaunched.client(kKey)->connect();  // no store set on this client yet
  }
  const std::string expected = std::string("runner attribution outbox 2\n") + "next 3 e50194f1\n" +
                               "installed " + kKeyDigest + " 8d4b0f36\n" +
                               "event 1 install GooglePlay 0.5 " + kKeyDigest + " 9d521942\n" +
                               "event 2 session unset 0.25 " + kKeyDigest + " cd734bb8\n" + "next 3 e50194f1\n";
  // The outbox's own id (drawn once, different on every machine) is its second line.
  std::string text = fileText(outboxFile());
  const std::size_t idLine = text.find('\n') + 1;
  ASSERT_EQ(text.compare(idLine, 7, "outbox "), 0) << text;
  text.erase(idLine, text.find('\n', idLine) + 1 - idLine);
  EXPECT_EQ(text, expected);
  EXPECT_TRUE(lines.lines.empty());
}

TEST_F(OutboxServiceTest, WithNoFolderTheOutboxStaysInMemory) {
  OutboxAttributionService service({}, clock, log);
  service.client(kKey)->connect();
  ASSERT_EQ(service.pending().size(), 1u);
  EXPECT_EQ(service.pending()[0].kind, AttributionEventKind::Install);
  EXPECT_TRUE(service.file().empty());
  EXPECT_TRUE(std::filesystem::is_empty(testFolder()));
}

class ScriptedTransport final : public AttributionTransport {
 public:
  explicit ScriptedTransport(int accept) : accept_(accept) {}
  bool deliver(const AttributionEvent& event) override {
    offered.push_back(event.sequence);
    if (accept_ == 0) return false;
    --accept_;
    return true;
  }
  std::vector<std::uint64_t> offered;

 private:
  int accept_;
};

// Events offered in order; those taken leave the outbox, the first refused keeps the rest.
struct DeliveryCase {
  const char* name;
  int accepted;
  std::vector<std::uint64_t> offered;  // sequences offered by the third connect's flush
  std::vector<std::uint64_t> left;
};

class DeliveryTest : public OutboxServiceTest, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(DeliveryTest, DeliveredEventsLeaveTheOutboxInOrder) {
  const DeliveryCase& c = GetParam();
  OutboxAttributionService service(testFolder(), clock, log);
  AttributionClient* client = service.client(kKey);
  client->connect();
  client->connect();
  ScriptedTransport transport(c.accepted);
  service.setTransport(&transport);
  client->connect();
  EXPECT_EQ(transport.offered, c.offered);
  std::vector<std::uint64_t> left;
  for (const AttributionEvent& e : service.pending()) left.push_back(e.sequence);
  EXPECT_EQ(left, c.left);
  // The file agrees, and the install stays known after its event was delivered.
  auto onDisk = Outbox::parse(fileText(outboxFile()));
  ASSERT_TRUE(onDisk) << onDisk.message();
  EXPECT_EQ(onDisk->pending.size(), c.left.size());
  EXPECT_EQ(onDisk->installed.count(kKeyDigest), 1u);
  service.setTransport(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Transports, DeliveryTest,
    ::testing::Values(DeliveryCase{"TakesAll", 3, {1, 2, 3}, {}},
                      DeliveryCase{"TakesOne", 1, {1, 2}, {2, 3}},
                      DeliveryCase{"Refuses", 0, {1}, {1, 2, 3}}),
    CaseName());

// Outbox text that is not ours: refused whole, with the line named.
struct BadOutboxCase {
  const char* name;
  const char* text;
  const char* error;
};

class BadOutboxTest : public ::testing::TestWithParam<BadOutboxCase> {};

TEST_P(BadOutboxTest, IsRefusedWithItsLine) {
  const auto read = Outbox::parse(GetParam().text);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.message(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BadOutboxTest,
    ::testing::Values(
        BadOutboxCase{"Empty", "", "the file is empty"},
        BadOutboxCase{"OtherFile", "runner key-value store 1\n", "line 1: not an attribution outbox"},
        BadOutboxCase{"ClearKey", "runner attribution outbox 1\nnext 2\ninstalled k3y-for-tests-7Qz\n",
                      "line 3: bad key digest"},
        BadOutboxCase{"Torn", "runner attribution outbox 1\nnext 2", "line 2: the last line is not terminated"},
        // A sequence the later version would not read back (found by the outbox's fuzz target).
        BadOutboxCase{"SequenceZero",
                      "runner attribution outbox 1\nnext 2\nevent 0 install GooglePlay 0.5 "
                      "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n",
                      "line 3: bad event sequence"},
        BadOutboxCase{"SequenceBehind",
                      "runner attribution outbox 1\nnext 1\nevent 1 install GooglePlay 0.5 "
                      "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n",
                      "line 3: next sequence behind the events"}),
    CaseName());

TEST_F(OutboxServiceTest, ACorruptOutboxIsReportedAndReplacedByTheNextWrite) {
  std::ofstream(outboxFile()) << "garbage\n";
  OutboxAttributionService service(testFolder(), clock, log);
  ASSERT_EQ(lines.count(LogLevel::Warning), 1);
  EXPECT_EQ(lines.count("line 1: not an attribution outbox"), 1);
  service.client(kKey)->connect();
  auto onDisk = Outbox::parse(fileText(outboxFile()));
  ASSERT_TRUE(onDisk) << onDisk.message();
  EXPECT_EQ(onDisk->pending.size(), 1u);
}

// The whole start-up through the headless host's own service and data folder.
TEST(OutboxThroughTheHost, TheOutboxHoldsTheKeysHashAndNeverTheKey) {
  const TempFolder folder;
  // A stage of its own to hand over to, so the test needs nothing of the game's real scenes.
  folder.write("assets/scenes/Proposal3.json", R"({"scene": "Proposal3", "objects": []})");
  HostOptions o = SceneFixture::withoutPhysics();
  o.assets = folder / "assets";
  o.dataFolder = folder / "data";
  {
    SceneFixture fx(o);
    registerAllTypes(fx.types);
    auto& host = fx.load(R"({ "objects": [ { "id": "starter", "components": [
        { "type": "AttributionStarter", "attributionKey": "k3y-for-tests-7Qz" } ] } ] })");
    host.runFrame();
    EXPECT_EQ(fx.engine().activeSceneName(), "Proposal3");
    for (const LogLine& line : host.logLines().lines) EXPECT_EQ(line.text.find(kKey), std::string::npos);
  }
  const std::string text = fileText(o.dataFolder / OutboxAttributionService::kOutboxFileName);
  EXPECT_EQ(text.find(kKey), std::string::npos);
  // Connected in frame 1, at 1/60 s of game time.
  EXPECT_NE(text.find(std::string("event 1 install GooglePlay 0.01666666753590107 ") + kKeyDigest + " "),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace runner::test

namespace runner::test {
namespace {

// With nothing to deliver them, the outbox keeps at most its bound of events: the oldest go but
// the first install stays, and it says so once.
TEST_F(OutboxServiceTest, WithNoTransportTheOutboxIsBoundedAndKeepsTheFirstInstall) {
  OutboxAttributionService service({}, clock, log);  // in memory: the bound is the same, and quick
  const std::size_t bound = OutboxAttributionService::kMaxPendingEvents;
  for (std::size_t i = 0; i < bound + 5; ++i) service.client(kKey)->connect();
  ASSERT_EQ(service.pending().size(), bound);
  EXPECT_EQ(service.pending().front().sequence, 1u);
  EXPECT_EQ(service.pending().front().kind, AttributionEventKind::Install);
  EXPECT_EQ(service.pending()[1].sequence, 7u);
  EXPECT_EQ(service.pending().back().sequence, bound + 5);
  EXPECT_EQ(lines.count("no endpoint is set to deliver them"), 1);
}

}  // namespace
}  // namespace runner::test
