#include "host/core/attribution_delivery.hpp"

#include <chrono>

#include "backends/attribution/http_transport.hpp"
#include "backends/attribution/outbox_attribution.hpp"
#include "host/core/host.hpp"

namespace runner {

bool deliverAttribution(HostCore& host, const std::string& endpoint, std::FILE* err) {
  auto* service = dynamic_cast<OutboxAttributionService*>(host.engine().attribution());
  const std::string& url = endpoint.empty() ? host.sceneAttributionEndpoint() : endpoint;
  if (service == nullptr || service->file().empty() || url.empty() || service->pending().empty()) return true;
  if (auto usable = HttpTransport::checkEndpoint(url); !usable) {
    std::fprintf(err, "runner: warning: %s; events kept for later\n", usable.message().c_str());
    return false;
  }
  HttpTransport transport(url, service->outboxId());
  if (service->deliver(transport, 6, std::chrono::milliseconds(100))) return true;
  std::fprintf(err, "runner: warning: attribution endpoint %s: %s; %zu event%s kept for a later run\n", url.c_str(),
               transport.lastProblem().c_str(), service->pending().size(), service->pending().size() == 1 ? "" : "s");
  return false;
}

}  // namespace runner
