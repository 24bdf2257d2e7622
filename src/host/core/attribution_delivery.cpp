/*
 * Makes one time-limited attempt to deliver the pending attribution events and reports failure as
 * a single warning line.
 */
#include "host/core/attribution_delivery.hpp"

#include <string>

#include "backends/attribution/http_transport.hpp"
#include "backends/attribution/outbox_attribution.hpp"
#include "host/core/host.hpp"

namespace runner {

bool deliverAttribution(HostCore& host, std::FILE* err) {
  auto* service = dynamic_cast<OutboxAttributionService*>(host.engine().attribution());
  const std::string& url = host.attributionEndpoint();
  // The null test comes first because the cast gives null for an absent service or one of another
  // type. Having nothing to send counts as success.
  if (service == nullptr || service->file().empty() || url.empty() || service->pending().empty()) return true;
  using Clock = std::chrono::steady_clock;
  // Transport and retry loop share this one deadline, so their times do not add up.
  const Clock::time_point deadline = Clock::now() + kDeliveryTime;
  HttpTransport transport(url, service->outboxId(), host.options().attributionProxy);
  transport.setDeadline(deadline);
  if (service->deliver(transport, 6, std::chrono::milliseconds(100), deadline)) return true;
  // Counted after the attempt, so it covers just what is still pending: 1 gives "1 event", 3 gives
  // "3 events".
  const std::size_t kept = service->pending().size();
  const std::string events = std::to_string(kept) + (kept == 1 ? " event" : " events") + " kept for a later run";
  const std::string& problem = transport.lastProblem();
  if (problem.starts_with("attribution ")) {
    // The endpoint or the proxy itself was refused; the problem names it.
    std::fprintf(err, "runner: warning: %s; %s\n", problem.c_str(), events.c_str());
  } else {
    // Judged by the clock, so a failure before the deadline leaves out the "delivery stopped"
    // part.
    const bool stopped = Clock::now() >= deadline;
    std::fprintf(err, "runner: warning: attribution endpoint %s: %s; %s%s\n", url.c_str(), problem.c_str(),
                 stopped ? ("delivery stopped after " + std::to_string(kDeliveryTime.count()) + " s, ").c_str() : "",
                 events.c_str());
  }
  return false;
}

}  // namespace runner
