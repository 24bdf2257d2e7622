#pragma once
/// Delivery of the attribution outbox at the end of a run, outside the game's frames.
#include <cstdio>
#include <string>

namespace runner {

class HostCore;

/// Sends the host's pending attribution events to `endpoint` (the --attribution-endpoint option),
/// else to the endpoint in the settings of the first scene the host loaded, with retries and
/// back-off. For the end of a run, after its last frame. Nothing happens without a data folder or
/// an endpoint. A problem is one warning line on `err`; the events then stay for a later run.
/// Returns false on a problem.
bool deliverAttribution(HostCore& host, const std::string& endpoint, std::FILE* err = stderr);

}  // namespace runner
