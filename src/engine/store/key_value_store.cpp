/*
 * Keeps typed values in a sorted map and carries them to and from a checksummed text file. Opening
 * parses the file into a separate map and adopts it once the whole text has proved valid; getters
 * and setters then work on memory, and saving serializes the map and replaces the file.
 * Serializing and parsing mirror each other, so a change to the line layout, the escapes or the
 * checksum has to be made on both sides.
 */
#include "engine/store/key_value_store.hpp"

#include <charconv>
#include <cstdint>
#include <system_error>

#include "engine/store/atomic_file.hpp"
#include "engine/charconv.hpp"

namespace runner {

namespace {

// File layout, one entry per line, keys in order:
//   runner key-value store 1
//   i <key> <int>
//   f <key> <float, shortest form that reads back to the same bits>
//   s <key> <string>
//   checksum <16 hex digits: FNV-1a 64 of every byte above this line>
// Keys and strings are escaped so that neither holds a space, a line break or a control byte.
constexpr std::string_view kHeader = "runner key-value store 1";
constexpr std::string_view kChecksumPrefix = "checksum ";
constexpr std::size_t kChecksumDigits = 16;

std::uint64_t checksumOf(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) {
    // char may be signed: without the cast a byte such as 0xC3 would be sign-extended and flip the
    // upper bits of the hash too, so the checksum would differ between platforms.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

constexpr char kHexDigits[] = "0123456789abcdef";

// Turns "a b" into a\sb and the byte 0x01 into \x01. The backslash itself is doubled, or text that
// already looks like an escape would read back as something else. Empty text adds nothing, which
// leaves an empty token that parse() accepts.
void appendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case ' ': out += "\\s"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\x";
          out += kHexDigits[byte >> 4];
          out += kHexDigits[byte & 0xf];
        } else {
          out += c;  // UTF-8 stays readable in the file
        }
    }
  }
}

// Takes lower-case digits only, the form kHexDigits writes; -1 marks any other character.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reverses appendEscaped(). On failure `out` may hold the part decoded so far, so callers use it
// only after true.
bool unescape(std::string_view token, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < token.size(); ++i) {
    const char c = token[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == token.size()) return false;
    switch (token[i]) {
      case '\\': out += '\\'; break;
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        // Here i is on the x and the digits are at i + 1 and i + 2. For the token \x1f the size is
        // 4 and i is 1, so 3 >= 4 is false and both digits can be read; \x1 is refused.
        if (i + 2 >= token.size()) return false;
        const int high = hexValue(token[i + 1]);
        const int low = hexValue(token[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

template <typename Number>
bool parseNumber(std::string_view token, Number& value) {
  if (token.empty()) return false;
  // The number has to fill the token: for "12ab" the conversion stops after 12, `end` is not the
  // token's end, and the token is refused.
  const auto [end, error] = fromChars(token.data(), token.data() + token.size(), value);
  return error == std::errc() && end == token.data() + token.size();
}

template <typename Number>
void appendNumber(std::string& out, Number value) {
  char buffer[64];
  // to_chars without a format gives the shortest text that reads back to the same value.
  const auto [end, error] = toChars(buffer, buffer + sizeof buffer, value);
  (void)error;  // 64 characters hold any int or float
  out.append(buffer, end);
}

Failure lineError(std::size_t line, std::string_view what) {
  std::string message = "line ";
  message += std::to_string(line);
  message += ": ";
  message += what;
  return fail(std::move(message));
}

}  // namespace

Result<void> KeyValueStore::open(const std::filesystem::path& file) {
  // The path is kept even when loading fails below, so a later save() has a target. Clearing the
  // map here means that every early return leaves an empty store rather than the previous file's
  // entries.
  file_ = file;
  values_.clear();

  std::error_code statusError;
  // Only a file known to be missing counts as a first run. Any other status goes on to the read,
  // whose error then becomes the warning.
  if (std::filesystem::status(file, statusError).type() == std::filesystem::file_type::not_found) {
    return ok();  // first run: nothing stored yet
  }

  Result<std::string> text = readWholeFile(file);
  if (!text) return fail(text.message() + "; starting with an empty store");
  Result<Entries> parsed = parse(*text);
  if (parsed) {
    values_ = std::move(*parsed);
    return ok();
  }

  std::string warning = file.string() + ": corrupt store (" + parsed.message() + "); ";
  if (Result<std::filesystem::path> aside = keepAside(file); !aside) {
    warning += aside.message() + "; ";
  } else {
    warning += "moved aside to " + aside->string() + "; ";
  }
  warning += "starting with an empty store";
  return fail(std::move(warning));
}

// The map's std::less<> comparator lets find() take a string_view without building a std::string
// key, here and in the methods below.
bool KeyValueStore::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

int KeyValueStore::getInt(std::string_view key, int fallback) const {
  const auto found = values_.find(key);
  if (found == values_.end()) return fallback;
  // get_if gives null when the variant holds another type, so nothing is converted: after
  // setFloat("a", 2.0f), getInt("a", 7) gives 7.
  const int* value = std::get_if<int>(&found->second);
  return value ? *value : fallback;
}

float KeyValueStore::getFloat(std::string_view key, float fallback) const {
  const auto found = values_.find(key);
  if (found == values_.end()) return fallback;
  const float* value = std::get_if<float>(&found->second);
  return value ? *value : fallback;
}

std::string KeyValueStore::getString(std::string_view key, std::string_view fallback) const {
  const auto found = values_.find(key);
  if (found == values_.end()) return std::string(fallback);
  const std::string* value = std::get_if<std::string>(&found->second);
  return value ? *value : std::string(fallback);
}

// Looks the key up first so that a key string is built only for a new entry. Assigning to the
// variant also switches the type it holds.
void KeyValueStore::setInt(std::string_view key, int value) {
  const auto found = values_.find(key);
  if (found != values_.end()) {
    found->second = value;
  } else {
    values_.emplace(std::string(key), value);
  }
}

void KeyValueStore::setFloat(std::string_view key, float value) {
  const auto found = values_.find(key);
  if (found != values_.end()) {
    found->second = value;
  } else {
    values_.emplace(std::string(key), value);
  }
}

void KeyValueStore::setString(std::string_view key, std::string_view value) {
  const auto found = values_.find(key);
  if (found != values_.end()) {
    // The conversion must be spelled out: a string_view does not turn implicitly into any of the
    // variant's types.
    found->second = std::string(value);
  } else {
    values_.emplace(std::string(key), std::string(value));
  }
}

void KeyValueStore::deleteKey(std::string_view key) {
  const auto found = values_.find(key);
  if (found != values_.end()) values_.erase(found);
}

Result<void> KeyValueStore::deleteAll() {
  values_.clear();
  return save();
}

Result<void> KeyValueStore::save() const {
  if (file_.empty()) return ok();  // a store never opened lives in memory only
  return writeFileAtomically(file_, serialize());
}

// Because the map is sorted, equal entries give identical bytes whatever order they were set in.
std::string KeyValueStore::serialize() const {
  std::string text;
  text += kHeader;
  text += '\n';
  for (const auto& [key, value] : values_) {
    if (const int* number = std::get_if<int>(&value)) {
      text += "i ";
      appendEscaped(text, key);
      text += ' ';
      appendNumber(text, *number);
    } else if (const float* real = std::get_if<float>(&value)) {
      text += "f ";
      appendEscaped(text, key);
      text += ' ';
      appendNumber(text, *real);
    } else {
      text += "s ";
      appendEscaped(text, key);
      text += ' ';
      appendEscaped(text, std::get<std::string>(value));
    }
    text += '\n';
  }
  // Taken before the prefix is appended, so it covers the header and entries with their line
  // breaks but not its own line.
  const std::uint64_t checksum = checksumOf(text);
  text += kChecksumPrefix;
  // Highest four bits first, from shift 60 down to 0. Leading zeros are kept, so there are always
  // the 16 digits that parse() requires.
  for (int shift = 60; shift >= 0; shift -= 4) text += kHexDigits[(checksum >> shift) & 0xf];
  text += '\n';
  return text;
}

Result<KeyValueStore::Entries> KeyValueStore::parse(std::string_view text) {
  Entries out;
  std::size_t lineCount = 0;
  for (const char c : text) lineCount += c == '\n' ? 1 : 0;
  if (text.empty() || text.back() != '\n') return lineError(lineCount + 1, "incomplete last line");

  // The checksum line comes last and covers everything before it, so check it before trusting
  // any other line.
  const std::size_t previousBreak = text.size() >= 2 ? text.rfind('\n', text.size() - 2) : std::string_view::npos;
  // The search for the previous break starts before the final one. For "H\nC\n" it finds index 1,
  // so the last line starts at 2 and is "C", and the body is "H\n".
  const std::size_t checksumStart = previousBreak == std::string_view::npos ? 0 : previousBreak + 1;
  const std::string_view checksumLine = text.substr(checksumStart, text.size() - 1 - checksumStart);
  const std::string_view body = text.substr(0, checksumStart);
  if (checksumLine.substr(0, kChecksumPrefix.size()) != kChecksumPrefix ||
      checksumLine.size() != kChecksumPrefix.size() + kChecksumDigits) {
    return lineError(lineCount, "missing checksum line");
  }
  std::uint64_t expected = 0;
  for (const char c : checksumLine.substr(kChecksumPrefix.size())) {
    const int digit = hexValue(c);
    if (digit < 0) return lineError(lineCount, "malformed checksum");
    expected = expected << 4 | static_cast<std::uint64_t>(digit);
  }
  if (checksumOf(body) != expected) return lineError(lineCount, "checksum does not match the content");

  std::size_t lineNumber = 0;
  std::size_t position = 0;
  std::string key;
  std::string value;
  // Hides the free function fail() inside the loop and captures lineNumber by reference, so each
  // message names the line being read at that moment.
  auto fail = [&](std::string_view what) { return lineError(lineNumber, what); };
  while (position < body.size()) {
    // A non-empty body ends just after a line break, so this search finds one for every line.
    const std::size_t end = body.find('\n', position);
    const std::string_view line = body.substr(position, end - position);
    position = end + 1;
    ++lineNumber;
    if (lineNumber == 1) {
      if (line != kHeader) return fail("not a key-value store file");
      continue;
    }
    // "<type> <key> <value>", where neither escaped token holds a space.
    const std::size_t split = line.find(' ', 2);
    if (line.size() < 3 || line[1] != ' ' || split == std::string_view::npos ||
        line.find(' ', split + 1) != std::string_view::npos) {
      return fail("expected \"<type> <key> <value>\"");
    }
    if (!unescape(line.substr(2, split - 2), key)) return fail("malformed escape in key");
    const std::string_view token = line.substr(split + 1);
    Value parsed;
    switch (line[0]) {
      case 'i': {
        int number = 0;
        if (!parseNumber(token, number)) return fail("malformed int");
        parsed = number;
        break;
      }
      case 'f': {
        float real = 0.0f;
        if (!parseNumber(token, real)) return fail("malformed float");
        parsed = real;
        break;
      }
      case 's':
        if (!unescape(token, value)) return fail("malformed escape in string");
        parsed = value;
        break;
      default: return fail("unknown value type");
    }
    // emplace() leaves an existing entry alone and reports false, so a repeated key rejects the
    // file instead of one value winning quietly.
    if (!out.emplace(key, std::move(parsed)).second) return fail("duplicate key");
  }
  // Reached when the checksum line is the whole text: the body is empty and the loop never saw a
  // header.
  if (lineNumber == 0) return lineError(1, "not a key-value store file");
  return out;
}

}  // namespace runner
