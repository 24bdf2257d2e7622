#pragma once
/// Delivery of the attribution outbox at the end of a run, outside the game's frames.
#include <chrono>
#include <cstdio>

namespace runner {

class HostCore;

/// The longest the delivery at the end of a run takes, retries included: an endpoint that hangs
/// costs the run this once, and its events wait for the next run.
inline constexpr std::chrono::seconds kDeliveryTime{5};

/// Sends the host's pending attribution events to its endpoint (HostCore::attributionEndpoint),
/// with retries and back-off, for at most kDeliveryTime. For the end of a run, after its last
/// frame and after what the run writes for the user (a trace, a recording). Nothing happens
/// without a data folder or an endpoint. A problem is one warning line on `err`; the events then
/// stay for a later run. Returns false on a problem.
bool deliverAttribution(HostCore& host, std::FILE* err = stderr);

}  // namespace runner
