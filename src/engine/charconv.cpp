#include "engine/charconv.hpp"

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <limits>
#include <algorithm>
#include <bit>
#include <string>
#include <system_error>

namespace runner {

namespace {
#ifdef __EMSCRIPTEN__
namespace chosen = portable;
#else
namespace chosen = std;
#endif
}  // namespace

std::to_chars_result toChars(char* first, char* last, float value) { return chosen::to_chars(first, last, value); }
std::to_chars_result toChars(char* first, char* last, double value) { return chosen::to_chars(first, last, value); }

namespace {
constexpr std::uint64_t kPowersOfTen[] = {
    1ull,           10ull,           100ull,           1000ull,           10000ull,           100000ull,
    1000000ull,     10000000ull,     100000000ull,     1000000000ull,     10000000000ull,     100000000000ull,
    1000000000000ull, 10000000000000ull, 100000000000000ull, 1000000000000000ull, 10000000000000000ull,
    100000000000000000ull};

// The general form of a value from 1 up to (not including) 10^precision, which is always written
// without an exponent: its `precision` leading digits, rounded from the exact binary value to the
// nearest, ties to even (as printf does), with the fraction's trailing zeros dropped. Counts and
// rates take this path; false (nothing written) for anything else.
bool writeGeneralFixed(char*& first, char* last, double value, int precision) {
  if (precision < 1 || precision > 17 || !std::isfinite(value)) return false;
  const double magnitude = std::fabs(value);
  if (magnitude < 1.0 || magnitude >= static_cast<double>(kPowersOfTen[precision])) return false;
  int digitsBefore = 1;  // digits before the point
  while (digitsBefore < precision && magnitude >= static_cast<double>(kPowersOfTen[digitsBefore])) ++digitsBefore;
  // magnitude = mantissa · 2^exponent exactly (the mantissa odd), scaled to `precision` digits
  // in 64-bit whole numbers; a mantissa too long for that takes the general conversion (a
  // float's always fits, up to a precision of 12).
  std::uint64_t bits = 0;
  static_assert(sizeof bits == sizeof magnitude);
  std::memcpy(&bits, &magnitude, sizeof bits);  // the page's library has no std::bit_cast
  std::uint64_t mantissa = (bits & ((1ull << 52) - 1)) | (1ull << 52);
  int exponent = static_cast<int>((bits >> 52) & 0x7ff) - 1075;
  const int zeros = std::countr_zero(mantissa);
  mantissa >>= zeros;
  exponent += zeros;
  const std::uint64_t scale = kPowersOfTen[precision - digitsBefore];
  if (mantissa > std::numeric_limits<std::uint64_t>::max() / scale) return false;
  std::uint64_t scaled = mantissa * scale;
  if (exponent >= 0) {
    if (scaled > (std::numeric_limits<std::uint64_t>::max() >> exponent)) return false;
    scaled <<= exponent;
  } else {
    // At most 52 places: the magnitude is at least 1.
    const std::uint64_t rest = scaled & ((1ull << -exponent) - 1);
    const std::uint64_t half = 1ull << (-exponent - 1);
    scaled >>= -exponent;
    if (rest > half || (rest == half && (scaled & 1) != 0)) ++scaled;
  }
  // Rounded up to a digit more: 10^precision, which the exponent form writes.
  if (scaled >= kPowersOfTen[precision]) return false;
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, scaled).ptr;
  auto fractionEnd = end;
  while (fractionEnd > digits + digitsBefore && fractionEnd[-1] == '0') --fractionEnd;
  const auto fraction = static_cast<std::size_t>(fractionEnd - digits - digitsBefore);
  const std::size_t size = (value < 0.0 ? 1 : 0) + static_cast<std::size_t>(digitsBefore) + (fraction > 0 ? fraction + 1 : 0);
  if (static_cast<std::size_t>(last - first) < size) return false;
  if (value < 0.0) *first++ = '-';
  first = std::copy(digits, digits + digitsBefore, first);
  if (fraction > 0) {
    *first++ = '.';
    first = std::copy(digits + digitsBefore, fractionEnd, first);
  }
  return true;
}
}  // namespace

std::to_chars_result toCharsGeneral(char* first, char* last, double value, int precision) {
  if (char* out = first; writeGeneralFixed(out, last, value, precision)) return {out, std::errc{}};
#ifdef __EMSCRIPTEN__
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%.*g", precision, value);
  const auto size = static_cast<std::size_t>(n > 0 ? n : 0);
  if (size >= sizeof text || static_cast<std::size_t>(last - first) < size) return {last, std::errc::value_too_large};
  std::memcpy(first, text, size);
  return {first + size, std::errc{}};
#else
  return std::to_chars(first, last, value, std::chars_format::general, precision);
#endif
}
std::from_chars_result fromChars(const char* first, const char* last, float& value) {
  return chosen::from_chars(first, last, value);
}
std::from_chars_result fromChars(const char* first, const char* last, double& value) {
  return chosen::from_chars(first, last, value);
}

namespace portable {
namespace {

float parse(const char* text, float) { return std::strtof(text, nullptr); }
double parse(const char* text, double) { return std::strtod(text, nullptr); }

std::to_chars_result put(char* first, char* last, const std::string& text) {
  if (static_cast<std::size_t>(last - first) < text.size()) return {last, std::errc::value_too_large};
  std::memcpy(first, text.data(), text.size());
  return {first + text.size(), std::errc{}};
}

// `digits` × 10^(exponent − digits + 1) as printf's %e writes it: d[.ddd]e±XX.
std::string scientificText(const std::string& digits, int exponent) {
  std::string text = digits.substr(0, 1);
  if (digits.size() > 1) text += "." + digits.substr(1);
  char e[16];
  std::snprintf(e, sizeof e, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return text + e;
}

// The shortest decimal digits that read back to `value`, in the style std::to_chars picks: fixed
// or scientific, whichever is shorter, fixed on a tie. Of the numbers with that many digits, the
// one nearest to the value; next to a power of two, where the values below lie closer together,
// the nearest may miss and its neighbour on the far side read back.
template <class Float>
std::to_chars_result shortest(char* first, char* last, Float value) {
  const bool negative = std::signbit(value);
  std::string text = negative ? "-" : "";
  if (std::isnan(value)) return put(first, last, text + "nan");
  if (std::isinf(value)) return put(first, last, text + "inf");
  if (value == 0) return put(first, last, text + "0");
  constexpr int kMostDigits = sizeof(Float) == 4 ? 9 : 17;
  const Float magnitude = std::fabs(value);
  std::string digits;
  int exponent = 0;
  for (int p = 1; p <= kMostDigits; ++p) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", p - 1, static_cast<double>(magnitude));
    std::string nearest(1, buffer[0]);
    const char* c = buffer + 1;
    if (*c == '.')
      for (++c; *c != 'e'; ++c) nearest += *c;
    const int e = std::atoi(c + 1);
    const Float read = parse(buffer, Float{});
    if (read == magnitude || p == kMostDigits) {
      digits = nearest;
      exponent = e;
      break;
    }
    std::uint64_t m = std::stoull(nearest);
    std::uint64_t unit = 1;
    for (int i = 1; i < p; ++i) unit *= 10;  // 10^(p−1): the smallest p-digit mantissa
    int otherExponent = e;
    if (read < magnitude) {
      if (++m == unit * 10) m = unit, ++otherExponent;
    } else if (m-- == unit) {
      m = unit * 10 - 1, --otherExponent;
    }
    const std::string other = std::to_string(m);
    if (parse(scientificText(other, otherExponent).c_str(), Float{}) == magnitude) {
      digits = other;
      exponent = otherExponent;
      break;
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int n = static_cast<int>(digits.size());
  const std::string scientific = scientificText(digits, exponent);
  std::string fixed;
  if (exponent >= n - 1) {
    // A whole number in fixed notation is written with all its digits, exactly (as the standard
    // library does), not as the shortest digits padded with zeros.
    char whole[400];
    std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(magnitude));
    fixed = whole;
  } else if (exponent >= 0) {
    fixed = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." + digits.substr(static_cast<std::size_t>(exponent + 1));
  } else {
    fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  return put(first, last, text + (fixed.size() <= scientific.size() ? fixed : scientific));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool startsWithNoCase(const char* p, const char* last, const char* word) {
  for (; *word != '\0'; ++word, ++p)
    if (p == last || (*p | 0x20) != *word) return false;
  return true;
}

// The longest prefix std::from_chars reads in its general format, handed to strtod or strtof.
template <class Float>
std::from_chars_result read(const char* first, const char* last, Float& value) {
  const char* p = first;
  if (p != last && *p == '-') ++p;
  if (startsWithNoCase(p, last, "inf") || startsWithNoCase(p, last, "nan")) {
    const bool infinite = (*p | 0x20) == 'i';
    p += 3;
    if (infinite && startsWithNoCase(p, last, "inity")) p += 5;
    if (!infinite && p != last && *p == '(') {
      const char* q = p + 1;
      while (q != last && (isDigit(*q) || ((*q | 0x20) >= 'a' && (*q | 0x20) <= 'z') || *q == '_')) ++q;
      if (q != last && *q == ')') p = q + 1;
    }
    const Float magnitude = infinite ? INFINITY : NAN;
    value = *first == '-' ? -magnitude : magnitude;
    return {p, std::errc{}};
  }
  bool anyDigit = false, nonzero = false;
  for (; p != last && isDigit(*p); ++p) anyDigit = true, nonzero |= *p != '0';
  if (p != last && *p == '.') {
    ++p;
    for (; p != last && isDigit(*p); ++p) anyDigit = true, nonzero |= *p != '0';
  }
  if (!anyDigit) return {first, std::errc::invalid_argument};
  if (p != last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q != last && (*q == '+' || *q == '-')) ++q;
    if (q != last && isDigit(*q)) {
      while (q != last && isDigit(*q)) ++q;
      p = q;
    }
  }
  const std::string text(first, p);
  errno = 0;
  const Float parsed = parse(text.c_str(), Float{});
  // Out of range: too large for the type, or a nonzero number that reads as zero.
  if (std::isinf(parsed) || (nonzero && parsed == 0)) return {p, std::errc::result_out_of_range};
  value = parsed;
  return {p, std::errc{}};
}

}  // namespace

std::to_chars_result to_chars(char* first, char* last, float value) { return shortest(first, last, value); }
std::to_chars_result to_chars(char* first, char* last, double value) { return shortest(first, last, value); }
std::from_chars_result from_chars(const char* first, const char* last, float& value) { return read(first, last, value); }
std::from_chars_result from_chars(const char* first, const char* last, double& value) { return read(first, last, value); }

}  // namespace portable
}  // namespace runner
