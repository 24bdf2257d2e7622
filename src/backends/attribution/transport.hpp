#pragma once
/// Attribution events and the seam through which they leave the machine.
#include <cstdint>
#include <string>

namespace runner {

/// Why an event was recorded: the first connection of a key in this data folder, or a later one.
enum class AttributionEventKind : std::uint8_t { Install, Session };

/// "install" or "session", as the outbox writes it.
const char* eventKindName(AttributionEventKind kind);

/// One connection, as recorded. Carries the key's digest only.
struct AttributionEvent {
  /// Increases by one per recorded event in this outbox, delivered or not.
  std::uint64_t sequence = 0;
  AttributionEventKind kind = AttributionEventKind::Install;
  /// The store's name ("GooglePlay"), or "unset" when the client was never told one.
  std::string store;
  /// Game seconds since the app started, when connect was called.
  double gameTime = 0.0;
  /// SHA-256 of the app key, 64 lowercase hex digits.
  std::string keyDigest;

  friend bool operator==(const AttributionEvent&, const AttributionEvent&) = default;
};

/// Delivers recorded events to the service. Called on the main thread, in sequence order.
class AttributionTransport {
 public:
  virtual ~AttributionTransport() = default;
  /// True when the service has the event for good (it then leaves the outbox); false keeps it
  /// for a later attempt, together with every event after it.
  [[nodiscard]] virtual bool deliver(const AttributionEvent& event) = 0;
};

}  // namespace runner
