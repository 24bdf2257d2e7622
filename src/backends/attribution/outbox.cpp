#include "backends/attribution/outbox.hpp"

#include <optional>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/charconv.hpp"

namespace runner {

namespace {

constexpr std::string_view kHeaderV1 = "runner attribution outbox 1";
constexpr std::string_view kHeader = "runner attribution outbox 2";

// FNV-1a, 32 bits: enough to tell a changed or torn record from a whole one.
std::uint32_t checksum(std::string_view text) {
  std::uint32_t h = 2166136261u;
  for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

// Ends the record begun at `from` with its checksum and a newline.
void sealRecord(std::string& out, std::size_t from) {
  char buf[16];
  std::snprintf(buf, sizeof buf, " %08x\n", checksum(std::string_view(out).substr(from)));
  out += buf;
}

// The record without its checksum, if the checksum is there and right.
std::optional<std::string_view> openRecord(std::string_view line) {
  if (line.size() < 10 || line[line.size() - 9] != ' ') return std::nullopt;
  const std::string_view body = line.substr(0, line.size() - 9);
  std::uint32_t sum = 0;
  const std::string_view digits = line.substr(line.size() - 8);
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), sum, 16);
  if (r.ec != std::errc() || r.ptr != digits.data() + digits.size() || sum != checksum(body)) return std::nullopt;
  return body;
}
constexpr std::size_t kDigestDigits = 64;
// "event", a sequence of 20 digits, "session", the store, a game time of up to 24 characters, a
// digest and the checksum, with their spaces, come to 150 bytes.
constexpr std::size_t kLongestRecord = 256;
// No outbox of ours numbers this far (one event a run, and a jump or two past lost ones), and
// the numbers after it always fit.
constexpr std::uint64_t kLargestSequence = std::uint64_t{1} << 60;

bool isDigest(std::string_view s) {
  if (s.size() != kDigestDigits) return false;
  for (const char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Store names are single words the service knows; anything else is not ours.
bool isStoreName(std::string_view s) { return s == "GooglePlay" || s == "unset"; }

void appendNumber(std::string& out, std::uint64_t v) {
  char buf[24];
  const auto r = toChars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void appendNumber(std::string& out, double v) {
  char buf[32];
  const auto r = toChars(buf, buf + sizeof buf, v);  // shortest form that reads back
  out.append(buf, r.ptr);
}

template <class T>
bool readNumber(std::string_view token, T& out) {
  const auto r = fromChars(token.data(), token.data() + token.size(), out);
  return r.ec == std::errc() && r.ptr == token.data() + token.size();
}

// Splits `line` at single spaces into at most `max` tokens; false if there are more.
bool split(std::string_view line, std::string_view* tokens, std::size_t max, std::size_t& count) {
  count = 0;
  while (!line.empty()) {
    if (count == max) return false;
    const std::size_t space = line.find(' ');
    tokens[count++] = line.substr(0, space);
    if (space == std::string_view::npos) break;
    line.remove_prefix(space + 1);
  }
  return true;
}

}  // namespace

const char* eventKindName(AttributionEventKind kind) {
  switch (kind) {
    case AttributionEventKind::Install: return "install";
    case AttributionEventKind::Session: return "session";
  }
  return "session";
}

const AttributionEvent& Outbox::record(std::string_view keyDigest, std::string_view store,
                                       double gameTime) {
  AttributionEvent e;
  e.sequence = nextSequence++;
  e.kind = installed.insert(std::string(keyDigest)).second ? AttributionEventKind::Install
                                                            : AttributionEventKind::Session;
  e.store = store;
  e.gameTime = gameTime;
  e.keyDigest = keyDigest;
  pending.push_back(std::move(e));
  return pending.back();
}

std::string Outbox::serialize() const {
  std::string out(kHeader);
  out += '\n';
  // The next sequence opens and closes the file, so that no single damaged record loses it.
  auto next = [&] {
    const std::size_t from = out.size();
    out += "next ";
    appendNumber(out, nextSequence);
    sealRecord(out, from);
  };
  if (!id.empty()) {
    const std::size_t from = out.size();
    out += "outbox ";
    out += id;
    sealRecord(out, from);
  }
  next();
  for (const std::string& d : installed) {
    const std::size_t from = out.size();
    out += "installed ";
    out += d;
    sealRecord(out, from);
  }
  for (const AttributionEvent& e : pending) {
    const std::size_t from = out.size();
    out += "event ";
    appendNumber(out, e.sequence);
    out += ' ';
    out += eventKindName(e.kind);
    out += ' ';
    out += e.store;
    out += ' ';
    appendNumber(out, e.gameTime);
    out += ' ';
    out += e.keyDigest;
    sealRecord(out, from);
  }
  next();
  return out;
}

namespace {

// The first version: no checksums, read whole or not at all.
Result<void> parseVersion1(std::string_view text, Outbox& out) {
  out = Outbox{};
  Outbox read;
  std::size_t lineNumber = 0;
  bool sawHeader = false;
  bool sawNext = false;
  auto fail = [&](std::string_view what) {
    out = Outbox{};
    return runner::fail("line " + std::to_string(lineNumber) + ": " + std::string(what));
  };
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return fail("the last line is not terminated");
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (!sawHeader) {
      if (line != kHeaderV1) return fail("not an attribution outbox");
      sawHeader = true;
      continue;
    }
    std::string_view t[6];
    std::size_t n = 0;
    if (!split(line, t, 6, n) || n == 0) return fail("unexpected record");
    if (t[0] == "next" && n == 2 && !sawNext) {
      if (!readNumber(t[1], read.nextSequence) || read.nextSequence == 0 || read.nextSequence > kLargestSequence)
        return fail("bad next sequence");
      sawNext = true;
    } else if (t[0] == "installed" && n == 2) {
      if (!isDigest(t[1])) return fail("bad key digest");
      read.installed.emplace(t[1]);
    } else if (t[0] == "event" && n == 6) {
      AttributionEvent e;
      // As the later version reads them: what this one takes, the file it is written to keeps.
      if (!readNumber(t[1], e.sequence) || e.sequence == 0 || e.sequence >= kLargestSequence)
        return fail("bad event sequence");
      if (t[2] == "install") e.kind = AttributionEventKind::Install;
      else if (t[2] == "session") e.kind = AttributionEventKind::Session;
      else return fail("bad event kind");
      if (!isStoreName(t[3])) return fail("bad store");
      e.store = t[3];
      if (!readNumber(t[4], e.gameTime) || !std::isfinite(e.gameTime)) return fail("bad game time");
      if (!isDigest(t[5])) return fail("bad key digest");
      e.keyDigest = t[5];
      if (!read.pending.empty() && e.sequence <= read.pending.back().sequence)
        return fail("events out of order");
      read.pending.push_back(std::move(e));
    } else {
      return fail("unexpected record");
    }
  }
  if (!sawNext) return fail("no next sequence");
  if (!read.pending.empty() && read.pending.back().sequence >= read.nextSequence)
    return fail("next sequence behind the events");
  out = std::move(read);
  return ok();
}


// What reading the records of a file has found so far, beyond the outbox itself.
struct Reading {
  int nexts = 0;             // whole `next` records
  bool lastWasNext = false;  // the latest whole record was one: the file may end here
};

// Reads one sealed record into `read`; false if it is not a valid one.
bool readRecord(std::string_view record, Outbox& read, Reading& reading) {
  std::string_view t[6];
  std::size_t n = 0;
  if (!split(record, t, 6, n) || n == 0) return false;
  const bool isNext = t[0] == "next" && n == 2;
  if (isNext) {
    std::uint64_t next = 0;
    if (!readNumber(t[1], next) || next == 0 || next > kLargestSequence) return false;
    read.nextSequence = reading.nexts > 0 ? std::max(read.nextSequence, next) : next;
    ++reading.nexts;
  } else if (t[0] == "installed" && n == 2) {
    if (!isDigest(t[1])) return false;
    read.installed.emplace(t[1]);
  } else if (t[0] == "outbox" && n == 2) {
    if (t[1].size() != 32 || t[1].find_first_not_of("0123456789abcdef") != std::string_view::npos) return false;
    read.id = t[1];
  } else {
    if (t[0] != "event" || n != 6) return false;
    AttributionEvent e;
    if (!readNumber(t[1], e.sequence) || e.sequence == 0 || e.sequence >= kLargestSequence) return false;
    if (t[2] == "install") e.kind = AttributionEventKind::Install;
    else if (t[2] == "session") e.kind = AttributionEventKind::Session;
    else return false;
    if (!isStoreName(t[3])) return false;
    e.store = t[3];
    if (!readNumber(t[4], e.gameTime) || !std::isfinite(e.gameTime)) return false;
    if (!isDigest(t[5])) return false;
    e.keyDigest = t[5];
    // Events are kept in sequence order; one that breaks it is a copy or a stray.
    if (!read.pending.empty() && e.sequence <= read.pending.back().sequence) return false;
    read.pending.push_back(std::move(e));
  }
  reading.lastWasNext = isNext;
  return true;
}

bool startsARecord(std::string_view text) {
  return text.starts_with("next ") || text.starts_with("event ") || text.starts_with("installed ") ||
         text.starts_with("outbox ");
}

// How a line that is not one whole record came out: records read from it (those of a newline
// lost or changed run into one line), and whether all of it was read so.
struct Mend {
  int records = 0;
  bool whole = false;
};

// A line whose records ran together: each prefix that is a whole record is read, and the rest
// after it the same way, as it stands (the newline was lost) or from its next byte on (the
// newline was changed into that byte).
Mend mendJoined(std::string_view line, Outbox& read, Reading& reading) {
  Mend mend;
  while (!line.empty()) {
    if (const auto record = openRecord(line); record && readRecord(*record, read, reading)) {
      ++mend.records;
      mend.whole = true;
      return mend;
    }
    // No record is longer than kLongestRecord, which bounds the search on a line of garbage.
    std::size_t end = 0;
    for (std::size_t p = 10; p < std::min(line.size(), kLongestRecord + 1) && end == 0; ++p)
      if (line[p - 9] == ' ' && openRecord(line.substr(0, p))) end = p;
    if (end == 0) return mend;
    if (!readRecord(*openRecord(line.substr(0, end)), read, reading)) return mend;
    ++mend.records;
    line.remove_prefix(end);
    if (!startsARecord(line)) line.remove_prefix(1);
  }
  mend.whole = true;
  return mend;
}

}  // namespace

namespace {

std::string plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

Result<void> Outbox::recover(std::string_view text, Outbox& out) {
  out = Outbox{};
  if (text.empty()) return fail("the file is empty");
  if (text.starts_with(kHeaderV1)) return parseVersion1(text, out);
  std::size_t lineNumber = 0, dropped = 0, firstDropped = 0, mended = 0, firstMended = 0;
  bool sawHeader = false;
  Reading reading;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (lineNumber == 1) {
      sawHeader = line == kHeader;
      if (!sawHeader && dropped++ == 0) firstDropped = lineNumber;
      continue;
    }
    if (const auto record = openRecord(line); record && end != std::string_view::npos && readRecord(*record, out, reading))
      continue;
    // Not one whole record: records that ran together, or one whose newline was cut off.
    const Mend mend = mendJoined(line, out, reading);
    if (mend.whole) {
      if (mended++ == 0) firstMended = lineNumber;
    } else {
      reading.lastWasNext = false;
      if (dropped++ == 0) firstDropped = lineNumber;
    }
  }
  if (!sawHeader && out.pending.empty() && out.installed.empty() && reading.nexts == 0) {
    out = Outbox{};
    return fail("line 1: not an attribution outbox");
  }
  // The next sequence opens the file and closes it: a file whose last record is not the closing
  // one was cut short, and whatever came after the cut is gone.
  const bool cutShort = !reading.lastWasNext || (reading.nexts < 2 && dropped == 0);
  // Never number an event again: past every sequence seen, whatever record was lost; and with
  // the next sequence itself lost, where no event that was lost can be (see kSequenceJump), or,
  // with no event left to go by, under a new outbox id.
  if (!out.pending.empty()) out.nextSequence = std::max(out.nextSequence, out.pending.back().sequence + 1);
  if (reading.nexts == 0) {
    if (out.pending.empty()) out.id.clear();
    else out.nextSequence = out.pending.back().sequence + 1 + kSequenceJump;
  }
  if (dropped == 0 && mended == 0 && !cutShort) return ok();
  std::string what;
  if (dropped > 0)
    what = "line " + std::to_string(firstDropped) + ": " + plural(dropped, "damaged record", "damaged records");
  if (cutShort) what += std::string(what.empty() ? "" : ", and ") + "the file ends before its closing record (cut short)";
  if (mended > 0)
    what += std::string(what.empty() ? "" : "; ") + "line " + std::to_string(firstMended) + ": " +
            plural(mended, "line of records run together", "lines of records run together") + ", read apart";
  return fail(what + "; kept " + plural(out.pending.size(), "event", "events"));
}

Result<Outbox> Outbox::parse(std::string_view text) {
  Outbox out;
  if (auto whole = recover(text, out); !whole) return whole.failure();
  return out;
}

}  // namespace runner
