// AttributionStarter: the five connection steps in order, at start and on each resume, and what
// happens with no client; the key kept out of log lines and traces.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_types.hpp"
#include "attribution/attribution_starter.hpp"
#include "engine/attribution.hpp"
#include "host/core/trace.hpp"
#include "support/scene_fixture.hpp"
#include "support/temp_folder.hpp"

namespace runner::test {
namespace {

constexpr const char* kKey = "k3y-for-tests-7Qz";
constexpr const char* kStarterScene = R"({ "scene": "Boot", "objects": [
  { "id": "starter", "components": [ { "type": "AttributionStarter", "attributionKey": "k3y-for-tests-7Qz" } ] } ] })";

// Client calls, log lines and scene loads, in the order they happen.
class Journal final : public LogSink, public EngineObserver {
 public:
  void add(std::string entry) { entries.push_back(std::move(entry)); }
  void write(const LogLine& line) override {
    // A load that fails is reported at the end of the frame; it still shows the request.
    if (line.text.starts_with("scene \"Proposal3\" was not loaded")) add("load Proposal3");
    else add(std::string(levelName(line.level)) + ": " + line.text);
  }
  void sceneLoaded(const SceneBlueprint& scene) override { add("load " + scene.name); }
  std::vector<std::string> entries;
};

class RecordingClient final : public AttributionClient {
 public:
  explicit RecordingClient(Journal& journal) : journal_(journal) {}
  void setStore(AppStore store) override { journal_.add("setStore " + std::string(appStoreName(store))); }
  void connect() override { journal_.add("connect"); }

 private:
  Journal& journal_;
};

class RecordingService final : public AttributionService {
 public:
  explicit RecordingService(Journal& journal) : journal_(journal), client_(journal) {}
  AttributionClient* client(std::string_view key) override {
    journal_.add("client");
    keys.emplace_back(key);
    return refuse ? nullptr : &client_;
  }
  bool refuse = false;
  std::vector<std::string> keys;

 private:
  Journal& journal_;
  RecordingClient client_;
};

class AttributionStarterTest : public ::testing::Test {
 protected:
  AttributionStarterTest() : service(journal), fx(options()) { registerAllTypes(fx.types); }

  // "Proposal3" exists only when a test asks for it: without it the starter's scene stays open
  // after each connection, as it does when a resume comes before the stage has replaced it.
  HostOptions options() const {
    std::filesystem::create_directories(assets_ / "scenes");
    HostOptions o = SceneFixture::withoutPhysics();
    o.assets = assets_.path();
    return o;
  }
  void addStageScene() {
    assets_.write("scenes/Proposal3.json", R"({"scene": "Proposal3", "objects": []})");
  }
  HostCore& load() {
    HostCore& host = fx.load(kStarterScene);
    fx.engine().setAttribution(&service);
    fx.engine().log().addSink(&journal);
    fx.engine().addObserver(&journal);
    return host;
  }
  void TearDown() override {
    fx.engine().log().removeSink(&journal);
    fx.engine().removeObserver(&journal);
  }

  const std::vector<std::string> kFiveSteps = {
      "client", "setStore GooglePlay", "connect",
      "info: Attribution: connect requested from the install-attribution service (store GooglePlay)",
      "load Proposal3"};

  const TempFolder assets_;  // before fx, which is made over it
  Journal journal;
  RecordingService service;
  SceneFixture fx;
};

TEST_F(AttributionStarterTest, StartConnectsLogsThenOpensTheStage) {
  addStageScene();
  auto& host = load();
  host.runFrame();
  EXPECT_EQ(journal.entries, kFiveSteps);
  EXPECT_EQ(service.keys, std::vector<std::string>{kKey});
  EXPECT_EQ(fx.engine().activeSceneName(), "Proposal3");
  for (const LogLine& line : host.logLines().lines) EXPECT_EQ(line.text.find(kKey), std::string::npos) << line.text;
}

TEST_F(AttributionStarterTest, PausingDoesNothingAndResumingRepeatsAllFiveSteps) {
  auto& host = load();
  host.runFrame();
  ASSERT_EQ(journal.entries, kFiveSteps);
  journal.entries.clear();
  // The app is sent to the background, as a phone does, and brought back.
  host.script().add({host.engine().time().frameCount + 1, ScriptEvent::Kind::Pause, {}, false});
  host.run(3);
  EXPECT_TRUE(journal.entries.empty());
  host.script().add({host.engine().time().frameCount + 1, ScriptEvent::Kind::Resume, {}, false});
  host.runFrame();
  EXPECT_EQ(journal.entries, kFiveSteps);  // the store is set again before the connect
  EXPECT_EQ(service.keys, (std::vector<std::string>{kKey, kKey}));
}

TEST_F(AttributionStarterTest, WithNoClientItStopsWithAnErrorAndLoadsNothing) {
  addStageScene();
  service.refuse = true;
  auto& host = load();
  host.runFrame();
  EXPECT_EQ(journal.entries,
            (std::vector<std::string>{"client", "error: AttributionStarter on \"starter\": reference "
                                                "\"attribution client\" is missing (not set, or its "
                                                "object was destroyed)"}));
  EXPECT_EQ(fx.engine().activeSceneName(), "Boot");
}

TEST_F(AttributionStarterTest, AHostWithoutTheServiceIsTheSameMissingClient) {
  addStageScene();
  auto& host = load();
  fx.engine().setAttribution(nullptr);
  host.runFrame();
  EXPECT_EQ(host.logLines().count("\"attribution client\" is missing"), 1);
  EXPECT_EQ(host.logLines().count(LogLevel::Info), 0);
  EXPECT_EQ(fx.engine().activeSceneName(), "Boot");
}

TEST_F(AttributionStarterTest, TracesShowTheKeyHidden) {
  auto& host = load();
  auto key = WatchPath::parse("starter.AttributionStarter.attributionKey");
  ASSERT_TRUE(key) << key.message();
  std::vector<WatchPath> watches{*key};
  EXPECT_EQ(readWatch(fx.engine(), watches[0]), "\"(hidden)\"");
  std::ostringstream out;
  {
    TraceWriter trace(fx.engine(), out, watches);
    host.runFrame();
    trace.endFrame();
  }
  EXPECT_NE(out.str().find("\"starter.AttributionStarter.attributionKey\":\"(hidden)\""), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find(kKey), std::string::npos) << out.str();
}

TEST(AttributionStarterScene, RefusesAKeyThatIsNotAString) {
  TypeRegistry types;
  registerAllTypes(types);
  HostCore host(types, SceneFixture::defaultOptions());
  const auto loaded = host.loadSceneText(R"({ "objects": [ { "id": "s", "components": [
      { "type": "AttributionStarter", "attributionKey": 12 } ] } ] })");
  EXPECT_FALSE(loaded);
  const std::vector<std::string>& errors = loaded.errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("expected a string (the app's attribution key)"), std::string::npos) << errors[0];
}

}  // namespace
}  // namespace runner::test
