/*
 * Builds an event's JSON text by hand, strings going through appendJsonString and numbers bare.
 */
#include "backends/attribution/event_body.hpp"

#include "engine/charconv.hpp"
#include "engine/reflect.hpp"

namespace runner {

std::string eventId(const AttributionEvent& event, const std::string& outboxId) {
  // Outbox "ab" and sequence 7 give "ab-7"; HttpTransport::deliver assembles its Idempotency-Key
  // separately, so change both together.
  return outboxId + "-" + std::to_string(event.sequence);
}

std::string eventBody(const AttributionEvent& e, const std::string& outboxId) {
  std::string s = "{\"id\":";
  appendJsonString(s, eventId(e, outboxId));
  s += ",\"sequence\":" + std::to_string(e.sequence) + ",\"kind\":";
  appendJsonString(s, eventKindName(e.kind));
  s += ",\"store\":";
  appendJsonString(s, e.store);
  char time[32];
  const auto r = toChars(time, time + sizeof time, e.gameTime);
  // Only the characters before r.ptr were written; the rest of the buffer is uninitialised.
  s += ",\"gameTime\":" + std::string(time, r.ptr) + ",\"keyDigest\":";
  appendJsonString(s, e.keyDigest);
  s += '}';
  return s;
}

}  // namespace runner
