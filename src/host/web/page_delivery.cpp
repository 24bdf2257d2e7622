/*
 * Lists pending outbox events as JSON for the page, and drops one the page reports delivered by
 * flushing the outbox through a transport that sends nothing and accepts just that sequence.
 */
#include "host/web/page_delivery.hpp"

#include <algorithm>

#include "backends/attribution/event_body.hpp"
#include "backends/attribution/outbox_attribution.hpp"
#include "engine/reflect.hpp"
#include "host/core/host.hpp"

namespace runner {
namespace {

/// Takes the one event it was made for, once.
class Acknowledgement final : public AttributionTransport {
 public:
  explicit Acknowledgement(std::uint64_t sequence) : sequence_(sequence) {}
  bool deliver(const AttributionEvent& event) override {
    // Made for 5, it refuses a 4 offered first, and a 6 offered after 5 was taken.
    if (taken_ || event.sequence != sequence_) return false;
    taken_ = true;
    return true;
  }
  bool taken() const { return taken_; }

 private:
  std::uint64_t sequence_;
  bool taken_ = false;
};

}  // namespace

std::string outboxJson(HostCore& host, std::size_t limit) {
  std::string out = "{\"endpoint\":";
  appendJsonString(out, host.attributionEndpoint());
  out += ",\"events\":[";
  const OutboxAttributionService& service = host.attributionOutbox();
  const auto pending = service.pending();
  for (std::size_t i = 0; i < std::min(limit, pending.size()); ++i) {
    if (i > 0) out += ',';
    out += "{\"sequence\":" + std::to_string(pending[i].sequence) + ",\"id\":";
    appendJsonString(out, eventId(pending[i], service.outboxId()));
    out += ",\"body\":";
    // The body goes in as an escaped string, not a nested object, so parsing the list gives back
    // its exact text.
    appendJsonString(out, eventBody(pending[i], service.outboxId()));
    out += '}';
  }
  out += "]}";
  return out;
}

bool acknowledgeEvent(HostCore& host, std::uint64_t sequence) {
  OutboxAttributionService& service = host.attributionOutbox();
  Acknowledgement ack(sequence);
  service.setTransport(&ack);
  service.flush();
  // The transport is a local of this function, so the outbox must let go of it before returning.
  service.setTransport(nullptr);
  return ack.taken();
}

}  // namespace runner
