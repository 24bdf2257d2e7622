#pragma once
/// Delivery of attribution events to an HTTP endpoint: each event is POSTed as one JSON object
/// and counts as delivered only once the endpoint answers with a 2xx status. HTTPS with the
/// system's certificate checks; plain HTTP only to this machine (loopback), for tests and local
/// collectors.
#include <memory>
#include <string>

#include "backends/attribution/transport.hpp"
#include "engine/result.hpp"

namespace runner {

class HttpTransport final : public AttributionTransport {
 public:
  /// Succeeds when `url` may be used (https://…, or http:// to 127.0.0.1, localhost or [::1]),
  /// else fails saying why not, in one line.
  static Result<void> checkEndpoint(const std::string& url);

  /// `outboxId` names the outbox the events come from: with the sequence it makes each event's
  /// id ("<outbox id>-<sequence>"), sent as the body's "id" and the Idempotency-Key header, so
  /// that the endpoint can drop an event it got twice (one delivered just before a crash).
  HttpTransport(std::string url, std::string outboxId);
  ~HttpTransport() override;

  [[nodiscard]] bool deliver(const AttributionEvent& event) override;
  /// Why the last refused delivery failed ("" after a success).
  const std::string& lastProblem() const { return problem_; }

  /// The JSON body of an event.
  static std::string body(const AttributionEvent& event, const std::string& outboxId);

 private:
  std::string url_;
  std::string outboxId_;
  std::string problem_;
  void* curl_ = nullptr;
};

}  // namespace runner
