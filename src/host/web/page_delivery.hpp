#pragma once
/// The page's side of attribution delivery: the browser has no blocking HTTP client, so the
/// page's JavaScript (runner_web.js) POSTs the outbox's events with fetch, one at a time and in
/// order, and tells the module of each acknowledgement; only then does an event leave the outbox.
#include <cstddef>
#include <cstdint>
#include <string>

namespace runner {

class HostCore;

/// The oldest `limit` pending events as JSON, with the host's endpoint (the page's parameter, else
/// the one in the settings of the first scene the host loaded; "" for none):
///   {"endpoint":"…","events":[{"sequence":1,"id":"<outbox>-1","body":"{…}"}, …]}
std::string outboxJson(HostCore& host, std::size_t limit);

/// The endpoint acknowledged the event of that sequence: it leaves the outbox, which is written
/// again at once. Events leave in order only: true when it was the oldest pending one.
bool acknowledgeEvent(HostCore& host, std::uint64_t sequence);

}  // namespace runner
