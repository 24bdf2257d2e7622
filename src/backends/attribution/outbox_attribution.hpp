#pragma once
/// The hosts' install-attribution service: each connect records an install or session event in
/// an outbox, written atomically to the data folder (or kept in memory), and hands the outbox to
/// a transport when there is one. Keys are kept as their SHA-256 only.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "backends/attribution/outbox.hpp"
#include "backends/attribution/transport.hpp"
#include "engine/attribution.hpp"

namespace runner {

struct Time;
class Log;

class OutboxAttributionService final : public AttributionService {
 public:
  /// The name of the outbox file in the data folder.
  static constexpr const char* kOutboxFileName = "attribution_outbox.txt";
  /// Events kept while no endpoint is set to deliver them; past it the oldest go (the first
  /// install stays).
  static constexpr std::size_t kMaxPendingEvents = 1000;
  /// The largest outbox file read (an event takes 110 to 150 bytes).
  static constexpr std::size_t kMaxOutboxBytes = std::size_t{4} << 20;
  /// Events kept while an endpoint is set but does not take them: as many as a file that is
  /// still read back holds (past it the oldest go, rather than the whole file one day).
  static constexpr std::size_t kMaxHeldEvents = 25000;
  static_assert(kMaxHeldEvents * 150 < kMaxOutboxBytes, "an outbox of held events is read back whole");

  /// `dataFolder` empty keeps the outbox in memory. `clock` stamps events with game time and
  /// `log` takes warnings (file problems, never a key); both must outlive every call made here.
  /// An existing outbox file is read now; of a damaged one the whole records are kept, the file
  /// itself is moved aside to "<file>.corrupt" and the kept records written at once.
  OutboxAttributionService(const std::filesystem::path& dataFolder, const Time& clock, Log& log);
  ~OutboxAttributionService() override;

  /// AttributionService: the client of that key, made on first request.
  AttributionClient* client(std::string_view key) override;

  /// Delivery from now on goes through `transport` (null: none; events stay in the outbox). The
  /// transport must outlive its registration.
  void setTransport(AttributionTransport* transport) { transport_ = transport; }
  /// Whether an endpoint is set that a later delivery (deliver()) will take the events to. Until
  /// one is, the outbox is held to kMaxPendingEvents, an outbox read from the file included;
  /// while one is, nothing is dropped. Told by the host once it knows (options, first scene).
  void expectDelivery(bool expected);
  /// Offers the pending events to the transport in order and drops those it took, up to the
  /// first it refused; the outbox file is written again after each.
  void flush();
  /// Delivers the pending events through `transport` with retries: up to `attempts` rounds of
  /// flush, waiting `firstWait`, then twice as long each time (at most 4 s), between them, and
  /// no round or wait begun at or after `deadline` (the transport holds its own requests to it).
  /// Blocks; for the program's start or end, never inside a frame. True when nothing is left.
  [[nodiscard]] bool deliver(AttributionTransport& transport, int attempts, std::chrono::milliseconds firstWait,
                             std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());
  /// The outbox's id (see Outbox::id).
  const std::string& outboxId() const { return outbox_.id; }

  /// The outbox file; empty when kept in memory.
  const std::filesystem::path& file() const { return file_; }
  /// Events recorded and not yet delivered, oldest first.
  std::span<const AttributionEvent> pending() const { return outbox_.pending; }

 private:
  class Client;
  friend class Client;
  void connected(const std::string& keyDigest, std::optional<AppStore> store);
  /// Drops the oldest events past kMaxPendingEvents (the first install stays), unless delivery
  /// is expected; says so once.
  void keepToCap();
  void write();

  std::filesystem::path file_;
  const Time& clock_;
  Log& log_;
  Outbox outbox_;
  AttributionTransport* transport_ = nullptr;
  bool deliveryExpected_ = false;
  bool saidFull_ = false;
  std::map<std::string, std::unique_ptr<Client>, std::less<>> clients_;  // by key digest
};

}  // namespace runner
