#include "backends/attribution/outbox_attribution.hpp"

#include <algorithm>
#include <cstdio>
#include <random>
#include <system_error>
#include <thread>

#include "backends/attribution/key_digest.hpp"
#include "engine/log.hpp"
#include "engine/store/atomic_file.hpp"
#include "engine/time.hpp"

namespace runner {

class OutboxAttributionService::Client final : public AttributionClient {
 public:
  Client(OutboxAttributionService& service, std::string keyDigest)
      : service_(service), keyDigest_(std::move(keyDigest)) {}
  void setStore(AppStore store) override { store_ = store; }
  void connect() override { service_.connected(keyDigest_, store_); }

 private:
  OutboxAttributionService& service_;
  std::string keyDigest_;
  std::optional<AppStore> store_;
};

OutboxAttributionService::OutboxAttributionService(const std::filesystem::path& dataFolder,
                                                   const Time& clock, Log& log)
    : clock_(clock), log_(log) {
  if (dataFolder.empty()) return;
  file_ = dataFolder / kOutboxFileName;
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) return;
  Result<std::string> text = readWholeFile(file_, kMaxOutboxBytes);
  if (!text) {
    log_.warning("attribution outbox: " + text.message());
  } else if (auto whole = Outbox::recover(*text, outbox_); !whole) {
    // What is whole is kept; the damaged file stays beside it for a look, as the store's does,
    // every damaged copy under a name of its own.
    Result<std::filesystem::path> aside = keepAside(file_);
    log_.warning("attribution outbox " + file_.string() + " is damaged (" + whole.message() + "); " +
                 (aside ? "kept aside as " + aside->string() : aside.message()));
    write();
  }
}

OutboxAttributionService::~OutboxAttributionService() = default;

AttributionClient* OutboxAttributionService::client(std::string_view key) {
  std::string digest = keyDigest(key);
  auto it = clients_.find(digest);
  if (it == clients_.end()) {
    auto made = std::make_unique<Client>(*this, digest);
    it = clients_.emplace(std::move(digest), std::move(made)).first;
  }
  return it->second.get();
}

void OutboxAttributionService::connected(const std::string& digest, std::optional<AppStore> store) {
  const std::string_view storeName = store ? appStoreName(*store) : std::string_view("unset");
  // The outbox's name among all machines' is drawn once, when its first event is recorded; it
  // only ever leaves the machine with events, and no run reads it.
  if (outbox_.id.empty()) {
    std::random_device device;
    char hex[33];
    for (int i = 0; i < 4; ++i) std::snprintf(hex + 8 * i, 9, "%08x", static_cast<unsigned>(device()));
    outbox_.id.assign(hex, 32);
  }
  outbox_.record(digest, storeName, clock_.timeAsDouble);
  keepToCap();
  // Recorded before any delivery attempt, so a crash in between loses nothing.
  write();
  flush();
}

void OutboxAttributionService::expectDelivery(bool expected) {
  deliveryExpected_ = expected;
  const std::size_t before = outbox_.pending.size();
  keepToCap();
  if (outbox_.pending.size() != before) write();
}

void OutboxAttributionService::keepToCap() {
  // With nothing to deliver them the events would pile up without end: the oldest go, except the
  // first install, which says when the app came to this machine. An endpoint that is down keeps
  // them all for when it is back.
  const bool delivered = deliveryExpected_ || transport_ != nullptr;
  const std::size_t cap = delivered ? kMaxHeldEvents : kMaxPendingEvents;
  if (outbox_.pending.size() <= cap) return;
  const std::size_t excess = outbox_.pending.size() - cap;
  const auto from = outbox_.pending.begin() + (outbox_.pending.front().kind == AttributionEventKind::Install ? 1 : 0);
  outbox_.pending.erase(from, from + static_cast<std::ptrdiff_t>(excess));
  if (!saidFull_)
    log_.warning("attribution outbox holds " + std::to_string(cap) + " events and " +
                 (delivered ? "the endpoint has not taken them" : "no endpoint is set to deliver them") +
                 "; older events are dropped (" + std::to_string(excess) + " now)");
  saidFull_ = true;
}

void OutboxAttributionService::flush() {
  // Each acknowledged event leaves the outbox file at once: a crash after it costs at most the
  // one event in flight being sent again, which its id lets the endpoint drop.
  while (transport_ != nullptr && !outbox_.pending.empty() && transport_->deliver(outbox_.pending.front())) {
    outbox_.pending.erase(outbox_.pending.begin());
    write();
  }
}

bool OutboxAttributionService::deliver(AttributionTransport& transport, int attempts,
                                       std::chrono::milliseconds firstWait,
                                       std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  AttributionTransport* const before = transport_;
  transport_ = &transport;
  std::chrono::milliseconds wait = firstWait;
  for (int attempt = 1; attempt <= attempts && Clock::now() < deadline; ++attempt) {
    flush();
    if (outbox_.pending.empty() || attempt == attempts) break;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) break;
    std::this_thread::sleep_for(std::min<Clock::duration>(wait, deadline - now));
    wait = std::min(wait * 2, std::chrono::milliseconds(4000));
  }
  transport_ = before;
  return outbox_.pending.empty();
}

void OutboxAttributionService::write() {
  if (file_.empty()) return;
  if (auto written = writeFileAtomically(file_, outbox_.serialize()); !written)
    log_.warning("attribution outbox not saved: " + written.message());
}

}  // namespace runner
