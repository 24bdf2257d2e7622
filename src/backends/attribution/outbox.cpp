#include "backends/attribution/outbox.hpp"

#include <charconv>
#include <cmath>

#include "engine/charconv.hpp"

namespace runner {

namespace {

constexpr std::string_view kHeader = "runner attribution outbox 1";
constexpr std::size_t kDigestDigits = 64;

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
  out += "\nnext ";
  appendNumber(out, nextSequence);
  out += '\n';
  for (const std::string& d : installed) {
    out += "installed ";
    out += d;
    out += '\n';
  }
  for (const AttributionEvent& e : pending) {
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
    out += '\n';
  }
  return out;
}

std::optional<std::string> Outbox::parse(std::string_view text, Outbox& out) {
  out = Outbox{};
  Outbox read;
  std::size_t lineNumber = 0;
  bool sawHeader = false;
  bool sawNext = false;
  auto fail = [&](std::string_view what) {
    out = Outbox{};
    return std::optional<std::string>("line " + std::to_string(lineNumber) + ": " + std::string(what));
  };
  if (text.empty()) return std::optional<std::string>("the file is empty");
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return fail("the last line is not terminated");
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (!sawHeader) {
      if (line != kHeader) return fail("not an attribution outbox");
      sawHeader = true;
      continue;
    }
    std::string_view t[6];
    std::size_t n = 0;
    if (!split(line, t, 6, n) || n == 0) return fail("unexpected record");
    if (t[0] == "next" && n == 2 && !sawNext) {
      if (!readNumber(t[1], read.nextSequence) || read.nextSequence == 0)
        return fail("bad next sequence");
      sawNext = true;
    } else if (t[0] == "installed" && n == 2) {
      if (!isDigest(t[1])) return fail("bad key digest");
      read.installed.emplace(t[1]);
    } else if (t[0] == "event" && n == 6) {
      AttributionEvent e;
      if (!readNumber(t[1], e.sequence)) return fail("bad event sequence");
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
  return std::nullopt;
}

}  // namespace runner
