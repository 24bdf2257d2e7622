#include "engine/charconv.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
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
