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

// Endpoints: HTTPS anywhere, plain HTTP only to this machine.
TEST(HttpTransport, TakesHttpsAndLoopbackHttpOnly) {
  struct Case {
    const char* url;
    bool usable;
  };
  const Case cases[] = {
      {"https://events.example.com/v1", true}, {"http://127.0.0.1:8080/e", true}, {"http://localhost/e", true},
      {"http://[::1]:9/e", true},               {"http://events.example.com/e", false},
      {"http://127.0.0.1.example.com/e", false}, {"ftp://127.0.0.1/e", false},   {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(runner::HttpTransport::checkEndpoint(c.url).ok(), c.usable) << c.url;
}

}  // namespace
