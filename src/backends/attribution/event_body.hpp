#pragma once
/// What an attribution event looks like on the wire, for every transport (the desktop's HTTP
/// client, the page's fetch).
#include <string>

#include "backends/attribution/transport.hpp"

namespace runner {

/// The event's id: "<outbox id>-<sequence>", by which an endpoint drops an event it got twice.
std::string eventId(const AttributionEvent& event, const std::string& outboxId);
/// The JSON body POSTed for an event: {"id", "sequence", "kind", "store", "gameTime", "keyDigest"}.
std::string eventBody(const AttributionEvent& event, const std::string& outboxId);

}  // namespace runner
