#pragma once
/// The attribution outbox: undelivered events and the keys already installed, as one text file.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "backends/attribution/transport.hpp"
#include "engine/result.hpp"

namespace runner {

/// In-memory form of the outbox file. The file holds digests only, one record per line, each
/// ending with the FNV-1a checksum of the record before it (8 hex digits), so that a damaged
/// record is dropped alone:
///   runner attribution outbox 2
///   outbox <id> <checksum>
///   next <sequence of the next event> <checksum>
///   installed <key digest> <checksum>
///   event <sequence> <install|session> <store> <game time> <key digest> <checksum>
///   next <sequence of the next event> <checksum>
/// The next sequence is written first and last, so that it survives any one damaged record.
/// Files of the first version (no checksums) are still read.
struct Outbox {
  /// Names this outbox among all machines' (32 hex digits; "" until the first event): with a
  /// sequence it makes an event's id, by which an endpoint drops an event it got twice.
  std::string id;
  std::uint64_t nextSequence = 1;
  /// Digests of the keys whose install was recorded (kept after delivery, so a later connection
  /// is a session).
  std::set<std::string, std::less<>> installed;
  /// Events not yet delivered, in sequence order.
  std::vector<AttributionEvent> pending;

  /// How far past the last event read a damaged file's numbering goes on when both of its next
  /// sequences are lost: further than any install could have recorded events since (2^40), so
  /// that no event lost with them shares an id with a new one.
  static constexpr std::uint64_t kSequenceJump = std::uint64_t{1} << 40;

  /// Records one connection of the key with that digest and returns the event.
  const AttributionEvent& record(std::string_view keyDigest, std::string_view store, double gameTime);

  /// The file content for the current state.
  std::string serialize() const;
  /// The outbox in file content written by serialize(), or what is wrong with its line number.
  static Result<Outbox> parse(std::string_view text);
  /// Reads what is whole of file content into `out`: every record whose checksum holds (records
  /// whose newline was lost or changed read apart), events in sequence order, and a next
  /// sequence that no event of this outbox has had. Fails if the content was not whole, saying
  /// what was dropped (with the first damaged line) or that the file was cut short (its closing
  /// next sequence missing); `out` then holds the rest. With both next sequences lost and no
  /// event left, `out` has no id: the events it records next take a new one.
  static Result<void> recover(std::string_view text, Outbox& out);
};

}  // namespace runner
