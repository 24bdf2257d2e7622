#pragma once
/// Delivery of attribution events to an HTTP endpoint: each event is POSTed as one JSON object
/// and counts as delivered only once the endpoint answers with a 2xx status. HTTPS with the
/// system's certificate checks; plain HTTP only to this machine (loopback), for tests and local
/// collectors. The address is read once, by libcurl's own URL parser, and that parse is both what
/// the checks look at and what the requests go to.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "backends/attribution/transport.hpp"
#include "engine/result.hpp"

namespace runner {

class HttpTransport final : public AttributionTransport {
 public:
  /// Succeeds when `url` may be used (https://…, or http:// to 127.0.0.1, localhost or [::1],
  /// as libcurl reads its host), else fails saying why not, in one line. An address holding a
  /// control character or a NUL is refused whole.
  static Result<void> checkEndpoint(std::string_view url);
  /// Succeeds when `url` may serve as the proxy for https endpoints (http://, https://,
  /// socks5:// or socks5h:// with a host), else fails saying why not.
  static Result<void> checkProxy(std::string_view url);

  /// `outboxId` names the outbox the events come from: with the sequence it makes each event's
  /// id ("<outbox id>-<sequence>"), sent as the body's "id" and the Idempotency-Key header, so
  /// that the endpoint can drop an event it got twice (one delivered just before a crash).
  /// Requests go straight to the endpoint, whatever proxy the environment names; an https
  /// endpoint goes through `proxy` when one is given (checked by checkProxy), plain http never.
  HttpTransport(std::string_view url, std::string outboxId, std::string_view proxy = {});
  ~HttpTransport() override;
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  /// No request runs past `deadline`: each is given the time left, and one asked for after it
  /// fails at once.
  void setDeadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }

  [[nodiscard]] bool deliver(const AttributionEvent& event) override;
  /// Why the last refused delivery failed ("" after a success).
  const std::string& lastProblem() const { return problem_; }

  /// The JSON body of an event.
  static std::string body(const AttributionEvent& event, const std::string& outboxId);

 private:
  struct Url;
  /// The endpoint's parse, when every delivery may use it.
  static Result<std::unique_ptr<Url>> parseEndpoint(std::string_view url);
  std::unique_ptr<Url> url_;      // null when the endpoint was refused (problem_ says why)
  std::unique_ptr<Url> proxy_;    // null for none
  std::string outboxId_;
  std::string problem_;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
  void* curl_ = nullptr;
};

}  // namespace runner
