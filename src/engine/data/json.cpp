#include "engine/data/json.hpp"

#include <algorithm>
#include <charconv>
#include <deque>
#include <functional>
#include <system_error>
#include <utility>

#include "engine/charconv.hpp"

namespace runner::data {
namespace {

// Up to this many members a duplicate key is found by scanning; larger objects get a hash index
// so that a file with one huge object still parses in linear time.
constexpr std::size_t kScannedMembers = 16;
// Longest rendering of a string or number in messages, in bytes, before it is cut.
constexpr std::size_t kDescribeBytes = 40;
// Longest bare word quoted back in a message.
constexpr std::size_t kQuotedWordBytes = 20;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isWordChar(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string hexText(unsigned value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
  return out;
}

unsigned byteAt(const char* p) { return static_cast<unsigned char>(*p); }

// Length of the well-formed UTF-8 sequence at p (RFC 3629: no overlong forms, no encoded
// surrogates, nothing above U+10FFFF), or 0 with the reason in problem.
int utf8Length(const char* p, const char* end, const char*& problem) {
  const unsigned lead = byteAt(p);
  if (lead < 0x80) return 1;
  if (lead < 0xC0) {
    problem = "unexpected continuation byte";
    return 0;
  }
  if (lead < 0xC2) {
    problem = "overlong encoding";
    return 0;
  }
  if (lead > 0xF4) {
    problem = lead < 0xF8 ? "code point above U+10FFFF" : "byte never used in UTF-8";
    return 0;
  }
  int length = 2;
  unsigned low = 0x80, high = 0xBF;  // the range the second byte may take after this lead
  if (lead >= 0xF0) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else if (lead >= 0xE0) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  }
  for (int i = 1; i < length; ++i) {
    if (end - p <= i || (byteAt(p + i) & 0xC0) != 0x80) {
      problem = "truncated sequence";
      return 0;
    }
  }
  const unsigned second = byteAt(p + 1);
  if (second < low) {
    problem = "overlong encoding";
    return 0;
  }
  if (second > high) {
    problem = lead == 0xED ? "encoded surrogate" : "code point above U+10FFFF";
    return 0;
  }
  return length;
}

void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Quoted, escaped rendering of a string, cut after about maxBytes without splitting a character.
std::string quoted(std::string_view text, std::size_t maxBytes) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned c = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    std::string piece;
    if (c == '"' || c == '\\') {
      piece = {'\\', static_cast<char>(c)};
    } else if (c == '\n') {
      piece = "\\n";
    } else if (c == '\t') {
      piece = "\\t";
    } else if (c == '\r') {
      piece = "\\r";
    } else if (c < 0x20) {
      piece = "\\u" + hexText(c, 4);
    } else {
      if (c >= 0xF0) length = 4;
      else if (c >= 0xE0) length = 3;
      else if (c >= 0xC0) length = 2;
      length = std::min(length, text.size() - i);
      piece = text.substr(i, length);
    }
    if (out.size() - 1 + piece.size() > maxBytes) {
      out += "...";
      break;
    }
    out += piece;
    i += length;
  }
  out += '"';
  return out;
}

// Member indices in an open-addressing table keyed by the member's key. Lookups compare against
// the members themselves, so the index holds no pointers into them.
class KeyIndex {
 public:
  /// Records members[i] and returns npos, or returns the index of an earlier member with its key.
  std::size_t insert(const std::deque<Member>& members, std::size_t i) {
    if ((used + 1) * 2 > slots.size()) grow(members);
    const std::string& key = members[i].key;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(key) & mask;; slot = (slot + 1) & mask) {
      if (slots[slot] == 0) {
        slots[slot] = i + 1;
        ++used;
        return kNone;
      }
      if (members[slots[slot] - 1].key == key) return slots[slot] - 1;
    }
  }
  bool empty() const { return used == 0; }

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

 private:
  void grow(const std::deque<Member>& members) {
    const std::size_t size = std::max<std::size_t>(64, slots.size() * 2);
    const std::vector<std::size_t> old = std::exchange(slots, std::vector<std::size_t>(size));
    const std::size_t mask = slots.size() - 1;
    for (std::size_t entry : old) {
      if (entry == 0) continue;
      std::size_t slot = std::hash<std::string_view>{}(members[entry - 1].key) & mask;
      while (slots[slot] != 0) slot = (slot + 1) & mask;
      slots[slot] = entry;
    }
  }

  std::vector<std::size_t> slots;  // member index + 1; 0 marks a free slot
  std::size_t used = 0;
};

struct Place {
  int line = 0, column = 0;
};

class Parser {
 public:
  Parser(std::string_view text, const ParseLimits& parseLimits)
      : cursor(text.data()), end(text.data() + text.size()), lineStart(text.data()), limits(parseLimits) {}

  std::variant<Node, ParseError> run() {
    if (static_cast<std::size_t>(end - cursor) > limits.maxBytes)
      return ParseError{1, 1, "input is larger than " + std::to_string(limits.maxBytes) + " bytes"};
    if (end - cursor >= 3 && std::string_view(cursor, 3) == "\xEF\xBB\xBF") {
      cursor += 3;
      lineStart = cursor;
    }
    skipWhitespace();
    Node root;
    if (!parseValue(root, 0)) return std::move(error);
    skipWhitespace();
    if (cursor != end) {
      failUnexpected(cursor, "unexpected ", " after the root value");
      return std::move(error);
    }
    return root;
  }

 private:
  Place here() const { return placeOf(cursor); }
  // Valid for any p on the current line, which holds for every error found inside a token.
  Place placeOf(const char* p) const { return {line, static_cast<int>(p - lineStart) + 1}; }

  bool failAt(Place place, std::string message) {
    error = {place.line, place.column, std::move(message)};
    return false;
  }
  bool fail(const char* p, std::string message) { return failAt(placeOf(p), std::move(message)); }
  bool failUtf8(const char* p, const char* problem) { return fail(p, std::string("invalid UTF-8 (") + problem + ")"); }

  // Reports what stands at p where something else was expected: before + what was found + after.
  // A stray byte that is not UTF-8 is reported as such, and a '/' as the comment it likely starts.
  bool failUnexpected(const char* p, std::string_view before, std::string_view after = {}) {
    std::string found;
    if (p == end) {
      found = "end of input";
    } else if (*p == '/') {
      return fail(p, "comments are not allowed");
    } else if (byteAt(p) >= 0x80) {
      const char* problem = nullptr;
      const int length = utf8Length(p, end, problem);
      if (length == 0) return failUtf8(p, problem);
      found = "'" + std::string(p, static_cast<std::size_t>(length)) + "'";
    } else if (byteAt(p) < 0x20 || byteAt(p) == 0x7F) {
      found = "byte 0x" + hexText(byteAt(p), 2);
    } else {
      found = std::string("'") + *p + "'";
    }
    return fail(p, std::string(before) + found + std::string(after));
  }

  void skipWhitespace() {
    while (cursor != end) {
      const char c = *cursor;
      if (c == ' ' || c == '\t') {
        ++cursor;
      } else if (c == '\n') {
        ++cursor;
        ++line;
        lineStart = cursor;
      } else if (c == '\r') {
        // "\r\n" is one line break (counted at the '\n'); a lone '\r' is one too.
        ++cursor;
        if (cursor == end || *cursor != '\n') {
          ++line;
          lineStart = cursor;
        }
      } else {
        break;
      }
    }
  }

  // depth is the nesting level of the container holding this value (0 for the root).
  bool parseValue(Node& node, int depth) {
    const Place start = here();
    node.line = start.line;
    node.column = start.column;
    if (cursor == end) return failUnexpected(cursor, "expected a value, got ");
    if (nodes == limits.maxNodes) return failAt(start, "more than " + std::to_string(limits.maxNodes) + " values");
    ++nodes;
    const char c = *cursor;
    if (c == '{') return parseObject(node, depth + 1);
    if (c == '[') return parseArray(node, depth + 1);
    if (c == '"') {
      node.kind = NodeKind::String;
      return parseString(node.text);
    }
    if (c == '-' || isDigit(c)) return parseNumber(node);
    if (isWordChar(c)) return parseWord(node);
    if (c == '\'') return failAt(start, "strings must be in double quotes");
    if (c == '+' || c == '.') return failAt(start, std::string("a number cannot start with '") + c + "'");
    return failUnexpected(cursor, "expected a value, got ");
  }

  bool checkDepth(const Node& node, int depth) {
    if (depth <= limits.maxDepth) return true;
    return failAt({node.line, node.column}, "nesting deeper than " + std::to_string(limits.maxDepth) + " levels");
  }

  bool parseArray(Node& node, int depth) {
    node.kind = NodeKind::Array;
    if (!checkDepth(node, depth)) return false;
    const Place open{node.line, node.column};
    ++cursor;
    skipWhitespace();
    if (cursor != end && *cursor == ']') {
      ++cursor;
      return true;
    }
    const std::size_t first = pendingItems.size();
    for (;;) {
      if (cursor == end) return failAt(open, "unterminated array");
      if (!parseValue(pendingItems.emplace_back(), depth)) return false;
      skipWhitespace();
      if (cursor == end) return failAt(open, "unterminated array");
      if (*cursor == ']') {
        ++cursor;
        takePending(pendingItems, first, node.items);
        return true;
      }
      if (*cursor != ',') return failUnexpected(cursor, "expected ',' or ']' after an array element, got ");
      const Place comma = here();
      ++cursor;
      skipWhitespace();
      if (cursor != end && *cursor == ']') return failAt(comma, "trailing comma before ']'");
    }
  }

  bool parseObject(Node& node, int depth) {
    node.kind = NodeKind::Object;
    if (!checkDepth(node, depth)) return false;
    const Place open{node.line, node.column};
    ++cursor;
    skipWhitespace();
    if (cursor != end && *cursor == '}') {
      ++cursor;
      return true;
    }
    KeyIndex index;
    const std::size_t first = pendingMembers.size();
    for (;;) {
      if (cursor == end) return failAt(open, "unterminated object");
      if (*cursor != '"') return failUnexpected(cursor, "expected a key in double quotes, got ");
      Member& member = pendingMembers.emplace_back();
      const Place key = here();
      member.line = key.line;
      member.column = key.column;
      if (!parseString(member.key)) return false;
      if (const std::size_t earlier = findEarlierKey(first, index); earlier != KeyIndex::kNone)
        return failAt(key, "duplicate key " + quoted(member.key, kDescribeBytes) + " (first at line " +
                               std::to_string(pendingMembers[earlier].line) + ")");
      skipWhitespace();
      if (cursor == end) return failAt(open, "unterminated object");
      if (*cursor != ':')
        return failUnexpected(cursor, "expected ':' after key " + quoted(member.key, kDescribeBytes) + ", got ");
      ++cursor;
      skipWhitespace();
      if (cursor == end) return failAt(open, "unterminated object");
      if (!parseValue(member.value, depth)) return false;
      skipWhitespace();
      if (cursor == end) return failAt(open, "unterminated object");
      if (*cursor == '}') {
        ++cursor;
        takePending(pendingMembers, first, node.members);
        return true;
      }
      if (*cursor != ',') return failUnexpected(cursor, "expected ',' or '}' after an object member, got ");
      const Place comma = here();
      ++cursor;
      skipWhitespace();
      if (cursor != end && *cursor == '}') return failAt(comma, "trailing comma before '}'");
    }
  }

  // Index in pendingMembers of an earlier member of this object (which starts at first) with the
  // same key as the last one, or KeyIndex::kNone.
  std::size_t findEarlierKey(std::size_t first, KeyIndex& index) const {
    const std::size_t last = pendingMembers.size() - 1;
    if (last - first < kScannedMembers) {
      for (std::size_t i = first; i < last; ++i)
        if (pendingMembers[i].key == pendingMembers[last].key) return i;
      return KeyIndex::kNone;
    }
    if (index.empty())
      for (std::size_t i = first; i < last; ++i) index.insert(pendingMembers, i);
    return index.insert(pendingMembers, last);
  }

  // Moves the finished elements from first on into an exactly sized vector, so that a document
  // holds no spare capacity and containers are not regrown element by element.
  template <typename T>
  static void takePending(std::deque<T>& pending, std::size_t first, std::vector<T>& into) {
    into.reserve(pending.size() - first);
    for (std::size_t i = first; i < pending.size(); ++i) into.push_back(std::move(pending[i]));
    pending.resize(first);
  }

  // Decodes the string whose opening quote is at the cursor into out (replacing nothing: out is empty).
  bool parseString(std::string& out) {
    const Place open = here();
    const char* p = cursor + 1;
    for (;;) {
      const char* run = p;
      while (p != end) {
        const unsigned c = byteAt(p);
        if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
        ++p;
      }
      out.append(run, static_cast<std::size_t>(p - run));
      if (out.size() > limits.maxStringBytes)
        return failAt(open, "string longer than " + std::to_string(limits.maxStringBytes) + " bytes");
      if (p == end) return failAt(open, "unterminated string");
      const unsigned c = byteAt(p);
      if (c == '"') {
        cursor = p + 1;
        return true;
      }
      if (c == '\\') {
        if (!parseEscape(p, out, open)) return false;
      } else if (c < 0x20) {
        // A string cannot span lines, so a line break inside one almost always means a missing quote.
        if (c == '\n' || c == '\r') return failAt(open, "unterminated string");
        return fail(p, "control character 0x" + hexText(c, 2) + " in a string (write it as an escape)");
      } else {
        const char* problem = nullptr;
        const int length = utf8Length(p, end, problem);
        if (length == 0) return failUtf8(p, problem);
        out.append(p, static_cast<std::size_t>(length));
        p += length;
      }
    }
  }

  // Reads four hex digits at p into value; false when there are fewer.
  bool readHex4(const char* p, std::uint32_t& value) const {
    if (end - p < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hexValue(p[i]);
      if (digit < 0) return false;
      value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  // Decodes the escape at p (a backslash) into out and moves p past it.
  bool parseEscape(const char*& p, std::string& out, Place open) {
    if (end - p < 2) return failAt(open, "unterminated string");
    const char* escape = p;
    char decoded = 0;
    switch (p[1]) {
      case '"': decoded = '"'; break;
      case '\\': decoded = '\\'; break;
      case '/': decoded = '/'; break;
      case 'b': decoded = '\b'; break;
      case 'f': decoded = '\f'; break;
      case 'n': decoded = '\n'; break;
      case 'r': decoded = '\r'; break;
      case 't': decoded = '\t'; break;
      case 'u': {
        std::uint32_t cp = 0;
        if (!readHex4(p + 2, cp)) return fail(escape, "expected four hex digits after \\u");
        p += 6;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(escape, "lone surrogate \\u" + hexText(cp, 4));
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          std::uint32_t low = 0;
          if (end - p < 2 || p[0] != '\\' || p[1] != 'u' || !readHex4(p + 2, low) || low < 0xDC00 || low > 0xDFFF)
            return fail(escape, "lone surrogate \\u" + hexText(cp, 4));
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          p += 6;
        }
        appendUtf8(out, cp);
        return true;
      }
      default: {
        const unsigned c = byteAt(p + 1);
        if (c > 0x20 && c < 0x7F) return fail(escape, std::string("invalid escape '\\") + p[1] + "'");
        return fail(escape, "invalid escape");
      }
    }
    out.push_back(decoded);
    p += 2;
    return true;
  }

  bool parseNumber(Node& node) {
    const char* start = cursor;
    const char* p = cursor;
    const bool negative = *p == '-';
    if (negative) ++p;
    if (p == end || !isDigit(*p)) {
      if (std::string_view(p, static_cast<std::size_t>(end - p)).starts_with("Infinity"))
        return fail(start, "-Infinity is not a JSON number");
      return failUnexpected(p, "expected a digit after '-', got ");
    }
    const char* integerStart = p;
    if (*p == '0') {
      ++p;
      if (p != end && isDigit(*p)) return fail(start, "leading zeros are not allowed");
    } else {
      while (p != end && isDigit(*p)) ++p;
    }
    const char* integerEnd = p;
    const char* fractionStart = p;
    const char* fractionEnd = p;
    bool plain = true;
    if (p != end && *p == '.') {
      plain = false;
      ++p;
      if (p == end || !isDigit(*p)) return failUnexpected(p, "expected a digit after '.', got ");
      fractionStart = p;
      while (p != end && isDigit(*p)) ++p;
      fractionEnd = p;
    }
    long exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
      plain = false;
      ++p;
      bool negativeExponent = false;
      if (p != end && (*p == '+' || *p == '-')) negativeExponent = *p++ == '-';
      if (p == end || !isDigit(*p)) return failUnexpected(p, "expected a digit in the exponent, got ");
      // Saturating: beyond this any nonzero value is out of range anyway.
      for (; p != end && isDigit(*p); ++p)
        if (exponent < 100'000'000) exponent = exponent * 10 + (*p - '0');
      if (negativeExponent) exponent = -exponent;
    }
    cursor = p;
    node.kind = NodeKind::Number;
    node.text.assign(start, p);
    const auto [ptr, ec] = fromChars(start, p, node.number);
    if (ec == std::errc::result_out_of_range) {
      // from_chars reports underflow and overflow alike; only overflow is refused, underflow reads as zero.
      long leading = 0;  // decimal exponent of the first significant digit
      if (*integerStart != '0') {
        leading = static_cast<long>(integerEnd - integerStart) - 1;
      } else {
        const char* q = fractionStart;
        while (q != fractionEnd && *q == '0') ++q;
        leading = -static_cast<long>(q - fractionStart) - 1;
      }
      if (leading + exponent >= 0) return fail(start, "number out of range");
      node.number = negative ? -0.0 : 0.0;
    } else if (ec != std::errc{} || ptr != p) {
      return fail(start, "invalid number");
    }
    if (plain) {
      std::int64_t value = 0;
      const auto integer = fromChars(start, p, value);
      if (integer.ec == std::errc{} && integer.ptr == p) {
        node.integral = true;
        node.integer = value;
      }
    }
    return true;
  }

  bool parseWord(Node& node) {
    const char* p = cursor;
    while (p != end && isWordChar(*p)) ++p;
    const std::string_view word(cursor, static_cast<std::size_t>(p - cursor));
    if (word == "true" || word == "false") {
      node.kind = NodeKind::Bool;
      node.boolean = word == "true";
    } else if (word == "null") {
      node.kind = NodeKind::Null;
    } else if (word == "NaN" || word == "Infinity") {
      return fail(cursor, std::string(word) + " is not a JSON number");
    } else {
      std::string shown(word.substr(0, kQuotedWordBytes));
      if (word.size() > kQuotedWordBytes) shown += "...";
      return fail(cursor, "invalid literal '" + shown + "'");
    }
    cursor = p;
    return true;
  }

  const char* cursor;
  const char* end;
  const char* lineStart;
  int line = 1;
  const ParseLimits& limits;
  std::size_t nodes = 0;
  ParseError error;
  // Elements and members of the containers being parsed, innermost last. A deque keeps the one
  // being filled in place while nested containers push after it.
  std::deque<Node> pendingItems;
  std::deque<Member> pendingMembers;
};

}  // namespace

const Node* Node::find(std::string_view key) const {
  for (const Member& member : members)
    if (member.key == key) return &member.value;
  return nullptr;
}

std::string_view Node::kindName() const {
  switch (kind) {
    case NodeKind::Null: return "null";
    case NodeKind::Bool: return "a boolean";
    case NodeKind::Number: return "a number";
    case NodeKind::String: return "a string";
    case NodeKind::Array: return "an array";
    case NodeKind::Object: return "an object";
  }
  return "null";
}

std::variant<Node, ParseError> parse(std::string_view text, const ParseLimits& limits) {
  return Parser(text, limits).run();
}

std::string describe(const Node& node) {
  switch (node.kind) {
    case NodeKind::Null: return "null";
    case NodeKind::Bool: return node.boolean ? "true" : "false";
    case NodeKind::Number: {
      std::string text = node.text;
      if (text.empty()) {
        // A node built in code rather than parsed: render the shortest text that reads back the same.
        char buffer[32];
        const auto result = toChars(buffer, buffer + sizeof buffer, node.number);
        text.assign(buffer, result.ptr);
      }
      if (text.size() > kDescribeBytes) text = text.substr(0, kDescribeBytes) + "...";
      return text;
    }
    case NodeKind::String: return quoted(node.text, kDescribeBytes);
    case NodeKind::Array: return "an array";
    case NodeKind::Object: return "an object";
  }
  return "null";
}

}  // namespace runner::data
