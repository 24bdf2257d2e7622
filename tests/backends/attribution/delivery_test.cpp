// Delivery of the outbox to an attribution endpoint, through the real program, against a small
// endpoint the test starts on 127.0.0.1 (tests/backends/attribution/event_endpoint.py): events arrive in
// order, each accepted once, through a server that fails half the requests, a server that is
// down and a program killed in the middle of delivering.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backends/attribution/http_transport.hpp"
#include "backends/attribution/outbox.hpp"
#include "backends/attribution/outbox_attribution.hpp"
#include "engine/store/atomic_file.hpp"
#include "support/program.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;

const std::string kAssets = RUNNER_SOURCE_DIR "/assets";

// The test's endpoint: a child process serving on a free port of 127.0.0.1 until stopped.
class Endpoint {
 public:
  Endpoint(const std::string& mode, const std::string& log) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::execlp("python3", "python3", RUNNER_SOURCE_DIR "/tests/backends/attribution/event_endpoint.py",
               mode.c_str(), log.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    char buffer[16] = {};
    std::size_t got = 0;
    while (got < sizeof buffer - 1 && ::read(out[0], buffer + got, 1) == 1 && buffer[got] != '\n') ++got;
    ::close(out[0]);
    port_ = std::atoi(buffer);
  }
  ~Endpoint() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/events"; }
  int port() const { return port_; }
  bool running() const { return port_ > 0; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

class DeliveryTest : public runner::test::TempFolderTest {
 protected:
  std::string data() const { return path("data"); }
  // One start-up of the game, headless: it connects, so it records one event.
  runner::test::ProgramRun start(const std::string& endpoint = "") {
    return runner::test::runProgram("--assets " + kAssets + " --data " + data() +
                                    (endpoint.empty() ? "" : " --attribution-endpoint " + endpoint) +
                                    " sim --scene Startup --frames 3 --trace /dev/null");
  }
  std::vector<std::uint64_t> pending() const {
    std::vector<std::uint64_t> sequences;
    auto text = runner::readWholeFile(fs::path(data()) / runner::OutboxAttributionService::kOutboxFileName);
    if (!text) return sequences;
    auto outbox = runner::Outbox::parse(*text);
    EXPECT_TRUE(outbox) << outbox.message();
    if (!outbox) return sequences;
    for (const auto& e : outbox->pending) sequences.push_back(e.sequence);
    return sequences;
  }
  // The sequences the endpoint logged with that outcome, in the order it got them.
  std::vector<std::uint64_t> logged(const std::string& outcome) const {
    std::istringstream log(read(path("endpoint.log")));
    std::vector<std::uint64_t> sequences;
    std::string id, result;
    std::uint64_t sequence = 0;
    while (log >> id >> sequence >> result)
      if (result == outcome) sequences.push_back(sequence);
    return sequences;
  }
};

const std::vector<std::uint64_t> kFirstFour = {1, 2, 3, 4};

// Events recorded with no endpoint wait in the outbox and go out in order with the next run that
// has one; each is accepted once, and the outbox is then empty.
TEST_F(DeliveryTest, PendingEventsArriveInOrderAndLeaveTheOutbox) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(start().status, 0);
  EXPECT_EQ(pending(), (std::vector<std::uint64_t>{1, 2, 3}));
  Endpoint endpoint("ok", path("endpoint.log"));
  ASSERT_TRUE(endpoint.running());
  const runner::test::ProgramRun o = start(endpoint.url());
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_EQ(o.output, "");
  EXPECT_EQ(logged("accepted"), kFirstFour);
  EXPECT_EQ(logged("duplicate"), std::vector<std::uint64_t>{});
  EXPECT_EQ(pending(), std::vector<std::uint64_t>{});
}

// A server that fails every other request: retries with back-off get every event through, in
// order and once each.
TEST_F(DeliveryTest, AServerFailingHalfTheRequestsGetsEveryEventOnce) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(start().status, 0);
  Endpoint endpoint("flaky", path("endpoint.log"));
  ASSERT_TRUE(endpoint.running());
  const runner::test::ProgramRun o = start(endpoint.url());
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_EQ(logged("accepted"), kFirstFour);
  EXPECT_EQ(logged("refused").size(), 4u);
  EXPECT_EQ(pending(), std::vector<std::uint64_t>{});
}

// Nobody listens: the run itself succeeds, one warning says so, and the events stay for later.
TEST_F(DeliveryTest, AServerThatIsDownKeepsEveryEvent) {
  ASSERT_EQ(start().status, 0);
  std::string url;
  {
    Endpoint stopped("ok", path("endpoint.log"));
    url = stopped.url();
  }
  const runner::test::ProgramRun o = start(url);
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_NE(o.output.find("runner: warning: attribution endpoint " + url + ": "), std::string::npos) << o.output;
  EXPECT_NE(o.output.find("2 events kept for a later run"), std::string::npos) << o.output;
  EXPECT_EQ(pending(), (std::vector<std::uint64_t>{1, 2}));
}

// The program is killed while it delivers: the next run delivers the rest, no event is lost and
// none is accepted twice (the one in flight, sent again, is dropped by its id).
TEST_F(DeliveryTest, AKillDuringDeliveryLosesNothingAndDeliversNothingTwice) {
  for (int i = 0; i < 4; ++i) ASSERT_EQ(start().status, 0);
  Endpoint endpoint("slow", path("endpoint.log"));
  ASSERT_TRUE(endpoint.running());
  const pid_t run = ::fork();
  if (run == 0) {
    const std::string command = "exec env -u DISPLAY -u WAYLAND_DISPLAY " RUNNER_BINARY_DIR "/src/app/runner --assets " +
                                kAssets + " --data " + data() + " --attribution-endpoint " + endpoint.url() +
                                " sim --scene Startup --frames 3 --trace /dev/null >/dev/null 2>&1";
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Killed once the endpoint has taken two events, while it holds back its answer to the second.
  for (int i = 0; i < 400 && logged("accepted").size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::kill(run, SIGKILL);
  ::waitpid(run, nullptr, 0);
  ASSERT_GE(logged("accepted").size(), 2u);
  EXPECT_GE(pending().size(), 4u);  // the second's acknowledgement never arrived

  const runner::test::ProgramRun o = start(endpoint.url());
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_EQ(logged("accepted"), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_LE(logged("duplicate").size(), 1u);
  EXPECT_EQ(pending(), std::vector<std::uint64_t>{});
}

// The scene that opens the game may name the endpoint in its settings.
TEST_F(DeliveryTest, TheStartSceneCanNameTheEndpoint) {
  Endpoint endpoint("ok", path("endpoint.log"));
  ASSERT_TRUE(endpoint.running());
  fs::create_directories(folder_ / "assets" / "scenes");
  write("assets/scenes/Opening.json", "{\"scene\":\"Opening\",\"settings\":{\"attribution\":{\"endpoint\":\"" +
                                          endpoint.url() +
                                          "\"}},\"objects\":[{\"id\":\"a\",\"components\":[{\"type\":"
                                          "\"AttributionStarter\",\"attributionKey\":\"k\"}]}]}");
  write("assets/scenes/Proposal3.json", "{\"scene\":\"Proposal3\",\"objects\":[]}");
  const runner::test::ProgramRun o = runner::test::runProgram("--assets " + path("assets") + " --data " + data() +
                                                              " sim --scene Opening --frames 2 --trace /dev/null");
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_EQ(logged("accepted"), std::vector<std::uint64_t>{1});
  EXPECT_EQ(pending(), std::vector<std::uint64_t>{});
}

// An outbox grown past the bound (written by an older program, or while an endpoint was set) is
// held to it when it is read, with no endpoint to deliver to; with one set, nothing is dropped,
// however long the endpoint is down.
TEST_F(DeliveryTest, TheOutboxIsBoundOnLoadAndNeverWhileAnEndpointIsSet) {
  const std::size_t bound = runner::OutboxAttributionService::kMaxPendingEvents;
  auto grown = [&] {
    runner::Outbox outbox;
    outbox.id = std::string(32, 'a');
    for (int i = 0; i < 3000; ++i) outbox.record(std::string(64, 'b'), "GooglePlay", 0.5);
    fs::create_directories(data());
    ASSERT_TRUE(runner::writeFileAtomically(fs::path(data()) / runner::OutboxAttributionService::kOutboxFileName,
                                            outbox.serialize()));
  };
  grown();
  const runner::test::ProgramRun capped = start();
  EXPECT_EQ(capped.status, 0) << capped.output;
  EXPECT_NE(capped.output.find("runner: warning: attribution outbox holds 1000 events and no endpoint is set to deliver "
                               "them; older events are dropped (2000 now)"),
            std::string::npos)
      << capped.output;
  const std::vector<std::uint64_t> kept = pending();
  ASSERT_EQ(kept.size(), bound);
  EXPECT_EQ(kept.front(), 1u);  // the first install stays
  EXPECT_EQ(kept[1], 2003u);  // 2002 went when event 3001 came
  EXPECT_EQ(kept.back(), 3001u);

  grown();
  std::string url;
  {
    Endpoint stopped("ok", path("endpoint.log"));
    url = stopped.url();
  }
  const runner::test::ProgramRun down = start(url);
  EXPECT_EQ(down.output.find("dropped"), std::string::npos) << down.output;
  EXPECT_EQ(pending().size(), 3001u);
}

#if RUNNER_HAS_WINDOW
// What the player made is written before any delivery begins: a window closed while the endpoint
// hangs, and then hung up on, leaves its recording behind (it used to write it only once the
// delivery had given up, a minute later).
TEST_F(DeliveryTest, TheWindowWritesItsRecordingBeforeItDelivers) {
  Endpoint hanging("hang", path("endpoint.log"));
  ASSERT_TRUE(hanging.running());
  const fs::path outbox = fs::path(data()) / runner::OutboxAttributionService::kOutboxFileName;
  const fs::path recording = folder_ / "run.txt";
  const pid_t window = ::fork();
  if (window == 0) {
    const std::string command = "exec env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " RUNNER_BINARY_DIR
                                "/src/app/runner --assets " + kAssets + " --data " + data() + " --attribution-endpoint " +
                                hanging.url() + " play --scene Startup --record " + recording.string() +
                                " >" + path("window.out") + " 2>&1";
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  auto waitFor = [](const fs::path& file, int tenths) {
    for (int i = 0; i < tenths && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return fs::exists(file);
  };
  // Playing once the start-up has recorded its connection; closed (SDL's quit on a terminate).
  const bool playing = waitFor(outbox, 200);
  int status = 0;
  if (!playing && ::waitpid(window, &status, WNOHANG) == window) GTEST_SKIP() << "no window here: " << read(path("window.out"));
  ASSERT_TRUE(playing) << read(path("window.out"));
  ::kill(window, SIGTERM);
  const bool written = waitFor(recording, 30);
  ::kill(window, SIGHUP);
  ::waitpid(window, nullptr, 0);
  ASSERT_TRUE(written) << read(path("window.out"));
  EXPECT_TRUE(read(recording.string()).starts_with("#")) << read(recording.string());
  EXPECT_EQ(pending(), std::vector<std::uint64_t>{1});
}
#endif

// Endpoints: HTTPS anywhere, plain HTTP only to this machine, as libcurl's own parser reads the
// host that the requests then go to; a control character or a NUL anywhere refuses the address.
TEST(HttpTransport, TakesHttpsAndLoopbackHttpOnly) {
  using namespace std::string_literals;
  struct Case {
    std::string url;
    bool usable;
  };
  const Case cases[] = {
      {"https://events.example.com/v1", true},
      {"http://127.0.0.1:8080/e", true},
      {"http://localhost/e", true},
      {"http://[::1]:9/e", true},
      {"http://127.1/e", true},  // the parser's own reading: 127.0.0.1
      {"http://10.1.2.3@127.0.0.1/e", true},  // a user name, and this machine
      {"http://events.example.com/e", false},
      {"http://127.0.0.1.example.com/e", false},
      {"http://127.0.0.1@10.1.2.3/e", false},
      {"http://127.0.0.1\\@10.1.2.3/e", false},
      {"http://10.1.2.3\0@127.0.0.1/ev"s, false},  // a NUL would cut the address where libcurl reads it
      {"http://127.0.0.1/e\r\nHost: 10.1.2.3", false},
      {"http://127.0.0.1/\x7f", false},
      {"https://", false},
      {"HTTP://127.0.0.1/e", false},
      {"ftp://127.0.0.1/e", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(runner::HttpTransport::checkEndpoint(c.url).ok(), c.usable) << c.url;
  EXPECT_TRUE(runner::HttpTransport::checkProxy("http://proxy.example.com:3128").ok());
  EXPECT_TRUE(runner::HttpTransport::checkProxy("socks5h://127.0.0.1:1080").ok());
  EXPECT_FALSE(runner::HttpTransport::checkProxy("ftp://proxy.example.com").ok());
  EXPECT_FALSE(runner::HttpTransport::checkProxy("http://proxy\n.example.com").ok());
}

// What every delivery would refuse is refused where the user writes it: by `check` (and so at
// load) in a scene, and before anything runs on the command line; each is one line.
TEST_F(DeliveryTest, AnEndpointOrKeyNoDeliveryWouldUseIsRefusedWhereItIsWritten) {
  struct Case {
    std::string settings, key;  // JSON text of the scene's settings and of the key
    std::string error;          // expected after "FILE:1: "
  };
  auto endpoint = [](const std::string& url) { return "{\"attribution\":{\"endpoint\":\"" + url + "\"}}"; };
  const Case cases[] = {
      {endpoint("http://10.1.2.3\\u0000@127.0.0.1/ev"), "\"k\"", "settings.attribution: the endpoint holds a control character"},
      {endpoint("http://10.1.2.3/x"), "\"k\"",
       "settings.attribution: attribution endpoint \"http://10.1.2.3/x\": plain http is only for this machine (127.0.0.1), "
       "not 10.1.2.3; use https; no delivery would use it"},
      {endpoint("https://"), "\"k\"", "settings.attribution: attribution endpoint \"https://\": no host part in the url; no delivery would use it"},
      {"{}", "\"   \"", "object \"a\": AttributionStarter.attributionKey: must not be blank"},
      {"{}", "\"k\\u0007\"", "object \"a\": AttributionStarter.attributionKey: the key holds a control character"},
  };
  for (const Case& c : cases) {
    const std::string file = write("Opening.json", "{\"settings\":" + c.settings + ",\"objects\":[{\"id\":\"a\",\"components\":[{"
                                                   "\"type\":\"AttributionStarter\",\"attributionKey\":" + c.key + "}]}]}");
    const runner::test::ProgramRun o = runner::test::runProgram("--assets " + kAssets + " check " + file);
    EXPECT_EQ(o.status, 1) << c.error << "\n" << o.output;
    EXPECT_EQ(o.output, file + ":1: " + c.error + "\n");
  }
  const std::string commands[] = {"--attribution-endpoint http://127.0.0.1@10.1.2.3/e",
                                  "--attribution-endpoint https://",
                                  "--attribution-proxy ftp://proxy.example.com"};
  for (const std::string& option : commands) {
    const runner::test::ProgramRun o =
        runner::test::runProgram("--assets " + kAssets + " --data " + data() + " " + option + " sim --scene Demo --frames 1");
    EXPECT_EQ(o.status, 1) << option << "\n" << o.output;
    EXPECT_EQ(lineCount(o.output), 1) << option << "\n" << o.output;
    EXPECT_TRUE(o.output.starts_with("runner: attribution ")) << o.output;
  }
}

// The environment's proxy variables are never followed: plain http events go straight to this
// machine's endpoint. An https endpoint goes through a proxy only when --attribution-proxy
// names it.
TEST_F(DeliveryTest, NoProxyButTheOneNamedAndThatOneForHttpsOnly) {
  Endpoint endpoint("ok", path("endpoint.log"));
  Endpoint proxy("proxy", path("proxy.log"));
  ASSERT_TRUE(endpoint.running() && proxy.running());
  const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.port());
  const char* variables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"};
  for (const char* v : variables) ::setenv(v, proxyUrl.c_str(), 1);
  ASSERT_EQ(start(endpoint.url()).status, 0);
  EXPECT_EQ(logged("accepted"), std::vector<std::uint64_t>{1});
  // An https endpoint with the variables set but no proxy named: straight to it (and the plain
  // http server there fails the handshake), never by the proxy.
  const std::string https = "https://127.0.0.1:" + std::to_string(endpoint.port()) + "/events";
  const runner::test::ProgramRun direct = start(https);
  EXPECT_NE(direct.output.find("runner: warning: attribution endpoint " + https), std::string::npos) << direct.output;
  EXPECT_EQ(read(path("proxy.log")), "");
  for (const char* v : variables) ::unsetenv(v);
  // Named, the proxy is asked to open a tunnel to the https endpoint.
  const runner::test::ProgramRun viaProxy = start(https + " --attribution-proxy " + proxyUrl);
  EXPECT_NE(viaProxy.output.find("runner: warning: attribution endpoint " + https), std::string::npos) << viaProxy.output;
  // (The proxy refuses it, so the delivery tries again: every try asks the proxy for the same.)
  const std::string asked = read(path("proxy.log"));
  const std::string tunnel = "CONNECT 127.0.0.1:" + std::to_string(endpoint.port()) + " proxied\n";
  ASSERT_FALSE(asked.empty());
  for (std::size_t at = 0; at < asked.size(); at += tunnel.size()) EXPECT_EQ(asked.substr(at, tunnel.size()), tunnel);
}

// An endpoint that takes the request and never answers costs a run at most the delivery's time,
// said in one line, and its events wait for the next run.
TEST_F(DeliveryTest, AnEndpointThatHangsCostsARunFiveSecondsAtMost) {
  ASSERT_EQ(start().status, 0);
  Endpoint hanging("hang", path("endpoint.log"));
  ASSERT_TRUE(hanging.running());
  const runner::test::ProgramRun o = start(hanging.url());
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_EQ(lineCount(o.output), 1) << o.output;
  EXPECT_TRUE(o.output.starts_with("runner: warning: attribution endpoint " + hanging.url() + ": ")) << o.output;
  EXPECT_NE(o.output.find("; delivery stopped after 5 s, 2 events kept for a later run\n"), std::string::npos) << o.output;
  EXPECT_EQ(pending(), (std::vector<std::uint64_t>{1, 2}));
}

}  // namespace
